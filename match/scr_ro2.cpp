/*
 * Gathers frame time and toggles the sign of one scale component, so two successive flips restore
 * the earlier look.
 */
#include "match/scr_ro2.hpp"

#include "platform/core/core.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(scr_ro2);

void scr_ro2::update() {
  secondsCount += bb::delta_time();
  if (secondsCount < pause_after) {
    bb::Transform& t = transform();
    bb::Vec3 s = t.local_scale();
    s.y = -s.y;
    t.set_local_scale(s);
  } else {
    secondsCount = 0.0f;
  }
}

}  // namespace boxbots

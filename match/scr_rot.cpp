/*
 * Multiplies the object's local rotation by a fixed z turn each frame, through a reference taken
 * in start().
 */
#include "match/scr_rot.hpp"

#include "platform/core/core.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(ScrRot);

void ScrRot::start() { tan.reset(&transform()); }

void ScrRot::update() {
  bb::Transform* t = tan.get();
  if (!t) return;
  t->set_local_rotation(t->local_rotation() * bb::quat_from_z(step_degrees));
}

}  // namespace boxbots

#include "match/scr_box_rnd.hpp"

#include <algorithm>

#include "platform/core/core.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(scr_BoxRnd);

void scr_BoxRnd::describe(bb::Describe<scr_BoxRnd>& d) {
  d.field("spriteSet", &scr_BoxRnd::spriteSet).field("num", &scr_BoxRnd::num);
}

namespace {
// A uniformly chosen index among the first min(size, cap) entries.
std::size_t pick(std::size_t size, std::size_t cap) {
  return static_cast<std::size_t>(bb::random().range(0, static_cast<int>(std::min(size, cap))));
}
}  // namespace

void scr_BoxRnd::start() {
  // An empty list leaves that half of the look as the template has it.
  if (!spriteSet.empty())
    if (auto* renderer = object().get_component<bb::SpriteRenderer>())
      renderer->set_sprite(spriteSet[pick(spriteSet.size(), sprites_used)]);
  if (!num.empty()) {
    bb::Transform& t = transform();
    const bb::Vec3 angles = t.euler_angles();
    t.set_euler_angles({angles.x, angles.y, static_cast<float>(num[pick(num.size(), angles_used)])});
  }
}

}  // namespace boxbots

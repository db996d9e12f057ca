/*
 * Tints a struck block's sprites with a lasting wear colour under a brief flash. struck adds the
 * component on the first hit, records sprites, colours and hit points, then works out the damage;
 * update counts the flash down and repaints until it ends.
 */
#include "match/hit_flash.hpp"

#include <algorithm>

#include "match/scr_box.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

namespace {
constexpr float flash_time = 0.12f;  // seconds
constexpr bb::Color flash_color{1.0f, 1.0f, 1.0f, 1.0f};
constexpr bb::Color worn_color{0.55f, 0.12f, 0.08f, 1.0f};  // the tint at zero hit points

// Stops at any child with a ScrBox of its own, since that is a separate block with its own tint.
void collect(bb::SceneObject& o, std::vector<bb::SpriteRenderer*>& out, bool descend) {
  if (auto* r = o.get_component<bb::SpriteRenderer>()) out.push_back(r);
  if (!descend) return;
  for (bb::Transform* child : o.transform().children())
    if (!child->object().get_component<ScrBox>()) collect(child->object(), out, true);
}
}  // namespace

BB_REGISTER_COMPONENT(HitFlash);

void HitFlash::struck(ScrBox& part, float hp_before) {
  HitFlash* flash = part.object().get_component<HitFlash>();
  if (!flash) {
    flash = &part.object().add_component<HitFlash>();
    // Hit points and base colours are captured on the first hit only; reading the colours again
    // later would pick up tinted ones and compound the wear.
    flash->full_hp_ = hp_before;
    // A block's own pictures: its renderer and its turret or nozzle. The core's children are the
    // whole robot, so it tints only itself.
    std::vector<bb::SpriteRenderer*> renderers;
    collect(part.object(), renderers, part.typebox != type_box::hero);
    for (bb::SpriteRenderer* r : renderers) flash->tinted_.push_back({bb::Ref<bb::SpriteRenderer>(r), r->color()});
  }
  // With 100 hit points before the first hit and 75 now, damage is 0.25. A starting value of zero
  // or less counts as full damage, which also avoids dividing by zero.
  flash->damage_ = flash->full_hp_ > 0.0f ? std::clamp(1.0f - part.hp / flash->full_hp_, 0.0f, 1.0f) : 1.0f;
  flash->flash_left_ = flash_time;
  flash->paint();
}

void HitFlash::update() {
  if (flash_left_ <= 0.0f) return;
  flash_left_ = std::max(0.0f, flash_left_ - bb::delta_time());
  // Also runs in the frame that brings the countdown to zero, which leaves the plain worn colour
  // behind.
  paint();
}

void HitFlash::paint() {
  for (Tinted& t : tinted_) {
    bb::SpriteRenderer* r = t.renderer.get();
    if (!r) continue;
    // Goes from the base colour at damage 0 to base times worn_color at 1. At 0.5 red is
    // multiplied by 1 - 0.5 * 0.45 = 0.775.
    const bb::Color worn = t.base * (bb::Color(1.0f) - damage_ * (bb::Color(1.0f) - worn_color));
    r->set_color(flash_left_ > 0.0f ? glm::mix(worn, flash_color, 0.7f) : worn);
  }
}

}  // namespace boxbots

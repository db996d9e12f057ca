/*
 * Turns one pointer's position into joystick axes and moves the knob to match. A press records the
 * pointer's id, and drags and releases count only when they carry that id. Letting go, by release
 * or by disabling, zeroes both the axes and the knob's offset. Enabled joysticks are kept in a
 * shared list, which the search by name reads.
 */
#include "platform/ui/on_screen_joystick.hpp"

#include <algorithm>

#include "platform/core/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {

// Dividing by the length can leave it a hair above 1, hence the cap.
float OnScreenJoystick::push_distance() const { return std::min(glm::length(axes_), 1.0f); }

void OnScreenJoystick::follow(Vec2 screen) {
  auto* rt = object().get_component<UiRect>();
  if (!rt) return;
  const Rect r = rt->screen_rect();
  const Canvas* c = rt->canvas();
  const float k = c ? c->scale_factor() : 1.0f;
  const float rim_px = radius > 0.0f ? radius * k : std::min(r.w, r.h) * 0.5f;
  if (rim_px <= 0.0f) return;
  Vec2 v = (screen - r.center()) / rim_px;  // screen y grows downwards
  const float len = glm::length(v);
  // Beyond the rim only the direction counts: with a 100 pixel rim, a pointer 150 pixels to the
  // right gives 1.5, cut to 1.
  if (len > 1.0f) v /= len;
  axes_ = Vec2(v.x, -v.y);
  // The knob's offset keeps the downward y and is turned back into canvas units: a full push on a
  // 100 pixel rim at scale 2 is 50 units.
  if (handle) handle->offset = v * (rim_px / k);
}

void OnScreenJoystick::let_go() {
  held_ = false;
  axes_ = Vec2(0.0f);
  if (handle) handle->offset = Vec2(0.0f);
}

void OnScreenJoystick::on_pointer_press(const PointerInfo& e) {
  if (held_) return;  // already following another finger
  held_ = true;
  pointer_ = e.pointer_id;
  follow(e.position);
}

void OnScreenJoystick::on_pointer_drag(const PointerInfo& e) {
  if (held_ && e.pointer_id == pointer_) follow(e.position);
}

void OnScreenJoystick::on_pointer_release(const PointerInfo& e) {
  if (held_ && e.pointer_id == pointer_) let_go();
}

void OnScreenJoystick::on_enable() { detail::register_in(detail::enabled_joysticks(), this); }

void OnScreenJoystick::on_disable() {
  let_go();
  detail::unregister_from(detail::enabled_joysticks(), this);
}

const OnScreenJoystick* find_joystick(std::string_view name) {
  // Empty references are skipped, and the first match wins when names repeat.
  for (const auto& j : detail::enabled_joysticks())
    if (j && j->name == name) return j.get();
  return nullptr;
}

void OnScreenJoystick::describe(Describe<OnScreenJoystick>& d) {
  d.field("name", &OnScreenJoystick::name)
      .field("handle", &OnScreenJoystick::handle)
      .field("radius", &OnScreenJoystick::radius);
}

}  // namespace bb

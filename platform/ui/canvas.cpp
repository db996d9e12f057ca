#include "platform/ui/canvas.hpp"

#include <cmath>

#include "platform/ui/on_screen_joystick.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {
namespace {
thread_local Vec2 screen_size{1280.0f, 720.0f};
}

namespace detail {
std::vector<Ref<Canvas>>& enabled_canvases() {
  thread_local std::vector<Ref<Canvas>> list;
  return list;
}
std::vector<Ref<OnScreenJoystick>>& enabled_joysticks() {
  thread_local std::vector<Ref<OnScreenJoystick>> list;
  return list;
}
}  // namespace detail

Vec2 ui_screen_size() { return screen_size; }
void set_ui_screen_size(Vec2 pixels) { screen_size = pixels; }

float Canvas::scale_factor() const {
  const Vec2 screen = ui_screen_size();
  if (reference_resolution.x <= 0.0f || reference_resolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
    return 1.0f;
  const float m = std::clamp(match, 0.0f, 1.0f);
  const float log_w = std::log2(screen.x / reference_resolution.x);
  const float log_h = std::log2(screen.y / reference_resolution.y);
  return std::exp2(log_w + (log_h - log_w) * m);
}

Vec2 Canvas::size() const { return ui_screen_size() / scale_factor(); }

void Canvas::on_enable() { detail::register_in(detail::enabled_canvases(), this); }
void Canvas::on_disable() { detail::unregister_from(detail::enabled_canvases(), this); }

void Canvas::describe(Describe<Canvas>& d) {
  d.field("reference_resolution", &Canvas::reference_resolution)
      .field("match", &Canvas::match)
      .field("sort_order", &Canvas::sort_order);
}


}  // namespace bb

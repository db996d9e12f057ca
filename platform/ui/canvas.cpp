/*
 * Works out how many screen pixels one canvas unit covers. scale_factor() does this from the
 * screen and a reference resolution; size() divides the usable screen by it, and form() compares
 * that size with short_height to choose a layout. The player's scale is shared by all canvases on
 * a thread.
 */
#include "platform/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/gfx/graphics.hpp"
#include "platform/ui/on_screen_joystick.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {

namespace {
// The player's setting, not a part of any one engine's scene: set before an engine is made (at
// start-up, by layout tests that make one engine per size) and read by every canvas after.
thread_local float player_ui_scale = 1.0f;
}  // namespace

namespace {
bool set(Vec2 v) { return v.x > 0.0f && v.y > 0.0f; }
}  // namespace

static bool portrait_screen(const Canvas& c) {
  const Vec2 screen = screen_size();
  return set(c.portrait_resolution) && screen.y > screen.x;
}

Canvas::Form Canvas::form() const {
  if (portrait_screen(*this)) return Form::portrait;
  // short_height is in canvas units, after scaling, not in screen pixels.
  if (short_height > 0.0f && size().y < short_height) return Form::short_landscape;
  return Form::usual;
}

const char* Canvas::form_name(Form f) {
  switch (f) {
    case Form::portrait: return "portrait";
    case Form::short_landscape: return "short";
    default: return "";
  }
}

float Canvas::scale_factor() const {
  const Vec2 screen = screen_size();
  const bool tall = portrait_screen(*this);
  const Vec2 reference = tall ? portrait_resolution : reference_resolution;
  if (!set(reference) || screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
  const float m = std::clamp(height_weight, 0.0f, 1.0f);
  const float log_w = std::log2(screen.x / reference.x);
  const float log_h = std::log2(screen.y / reference.y);
  // Blends the two ratios as powers of two. With width ratio 2, height ratio 1 and weight 0.5, the
  // logs 1 and 0 blend to 0.5, giving about 1.41; weight 0 follows the width alone, weight 1 the
  // height.
  float scale = std::exp2(log_w + (log_h - log_w) * m);
  if (min_scale > 0.0f) scale = std::max(scale, min_scale * screen_pixels_per_point());
  scale *= user_scale();
  if (!keep_inside) return scale;
  const Vec2 least = set(tall ? portrait_min_size : min_size) ? (tall ? portrait_min_size : min_size) : reference;
  Vec2 area = screen;
  // At least one pixel is kept so that the scale stays above zero, as size() divides by it.
  if (keep_bottom_strip_free) area.y = std::max(area.y - reserved_bottom_strip(), 1.0f);
  // Applied last, so fitting the minimum size wins over min_scale and the player's scale. An area
  // 500 high with a minimum of 1000 caps the scale at 0.5.
  return std::min({scale, area.x / least.x, area.y / least.y});
}

void set_reserved_bottom_strip(float pixels) { detail::ui_state().bottom_strip = std::max(pixels, 0.0f); }
float reserved_bottom_strip() { return detail::ui_state().bottom_strip; }

void Canvas::set_user_scale(float scale) {
  // NaN would pass through clamp unchanged, so non-finite values reset the scale to 1.
  player_ui_scale = std::isfinite(scale) ? std::clamp(scale, 0.5f, 2.0f) : 1.0f;
}
float Canvas::user_scale() { return player_ui_scale; }

Vec2 Canvas::size() const {
  Vec2 area = screen_size();
  if (keep_bottom_strip_free) area.y = std::max(area.y - reserved_bottom_strip(), 0.0f);
  return area / scale_factor();
}

void Canvas::on_enable() { detail::register_in(detail::enabled_canvases(), this); }
void Canvas::on_disable() { detail::unregister_from(detail::enabled_canvases(), this); }

void Canvas::describe(Describe<Canvas>& d) {
  d.field("reference_resolution", &Canvas::reference_resolution)
      .field("portrait_resolution", &Canvas::portrait_resolution)
      .field("short_height", &Canvas::short_height)
      .field("height_weight", &Canvas::height_weight)
      .field("min_scale", &Canvas::min_scale, FieldRange{0.0f, 10.0f})
      .field("sort_order", &Canvas::sort_order)
      .field("keep_bottom_strip_free", &Canvas::keep_bottom_strip_free)
      .field("keep_inside", &Canvas::keep_inside)
      .field("min_size", &Canvas::min_size)
      .field("portrait_min_size", &Canvas::portrait_min_size);
}

}  // namespace bb

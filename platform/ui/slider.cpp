/*
 * Keeps a slider's value within its bounds and places the fill and handle by moving their anchors.
 * Presses and drags both turn the pointer's x into a value, store it through set_value() and then
 * report a change to the bound method.
 */
#include "platform/ui/slider.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

float Slider::normalized_value() const {
  // Equal bounds would otherwise divide by zero below.
  if (max_value <= min_value) return 0.0f;
  return std::clamp((value_ - min_value) / (max_value - min_value), 0.0f, 1.0f);
}

void Slider::set_value(float v) {
  const float lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
  // NaN is caught first because std::clamp would let it through.
  v = std::isnan(v) ? lo : std::clamp(v, lo, hi);
  if (integers_only) v = std::round(v);
  value_ = v;
  show();
}

void Slider::show() {
  const float t = normalized_value();
  if (fill) fill->anchor_max.x = t;
  if (handle) handle->anchor_min.x = handle->anchor_max.x = t;
}

// Passes the configured value through the same clamping and puts the fill and handle in place.
void Slider::awake() { set_value(value_); }

void Slider::set_from_pointer(Vec2 screen) {
  if (!accepts_input) return;
  auto* rt = object().get_component<UiRect>();
  if (!rt) return;
  const Rect r = rt->screen_rect();
  if (r.w <= 0.0f) return;
  const float before = value_;
  // On a bar from x 100, 200 wide, with bounds 0 and 10, a pointer at 150 gives 2.5. A pointer
  // dragged past either end stays at that end's value.
  set_value(min_value + (max_value - min_value) * std::clamp((screen.x - r.x) / r.w, 0.0f, 1.0f));
  // Compared after clamping and rounding, so a drag that stays within one whole step calls
  // nothing.
  if (value_ != before)
    call_bound_method(on_change_target, on_change_method, {value_}, str("slider '", object().name(), "'"));
}

void Slider::on_pointer_press(const PointerInfo& e) {
  Control::on_pointer_press(e);
  set_from_pointer(e.position);
}

void Slider::on_pointer_drag(const PointerInfo& e) { set_from_pointer(e.position); }

void Slider::describe(Describe<Slider>& d) {
  describe_control(d);
  d.field("min_value", &Slider::min_value)
      .field("max_value", &Slider::max_value)
      .field("value", &Slider::value_)
      .field("integers_only", &Slider::integers_only)
      .field("fill", &Slider::fill)
      .field("handle", &Slider::handle)
      .field("on_change_target", &Slider::on_change_target)
      .field("on_change_method", &Slider::on_change_method);
}

}  // namespace bb

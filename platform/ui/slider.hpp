#pragma once
// A horizontal slider showing a value between min_value and max_value: the `fill` rectangle spans
// the filled part (its right anchor follows the value) and the `handle` sits at the value.
// Pressing or dragging over it sets the value from the pointer and calls the bound method
// ("on_change_target", "on_change_method") with the new value; set_value() from code only moves
// the looks.

#include "platform/ui/control.hpp"
#include "platform/ui/method_binding.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

class Slider : public Control, public PointerDragHandler {
  BB_COMPONENT(Slider)
 public:
  float min_value = 0.0f;
  float max_value = 1.0f;
  bool integers_only = false;
  Ref<UiRect> fill;
  Ref<UiRect> handle;
  Ref<SceneObject> on_change_target;
  std::string on_change_method;

  float value() const { return value_; }
  // Clamped to min..max (and rounded with integers_only).
  void set_value(float v);
  // 0..1 along the bar.
  float normalized_value() const;

  void awake() override;
  void on_pointer_press(const PointerInfo& e) override;
  void on_pointer_drag(const PointerInfo& e) override;
  static void describe(Describe<Slider>& d);

 private:
  void set_from_pointer(Vec2 screen);
  void show();
  float value_ = 0.0f;
};

}  // namespace bb

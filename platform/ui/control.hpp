#pragma once
// The shared part of interactive controls: whether they respond, and their look. The look tints a
// target graphic (the Graphic on the control's own object unless `look_target` names another):
// disabled while it does not accept input, pressed while a pointer that pressed it is down,
// highlighted while the mouse is over it, normal otherwise.

#include "platform/core/component.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer_handlers.hpp"

namespace bb {

enum class ControlLook { normal, highlighted, pressed, disabled };

class Control : public Component, public PointerPressHandler, public PointerReleaseHandler {
 public:
  bool accepts_input = true;
  Ref<Graphic> look_target;
  Color normal_color{1.0f, 1.0f, 1.0f, 1.0f};
  Color hover_color{0.9f, 0.9f, 0.9f, 1.0f};
  Color pressed_color{0.7f, 0.7f, 0.7f, 1.0f};
  Color disabled_color{0.55f, 0.55f, 0.55f, 0.5f};

  ControlLook look() const;
  Color tint() const;
  // The graphic the look applies to.
  const Graphic* tinted_graphic() const;

  void on_pointer_press(const PointerInfo& e) override;
  void on_pointer_release(const PointerInfo& e) override;
  void on_disable() override;

  // Set by the UI as the mouse enters and leaves the control.
  void set_hovered(bool hovered) { hovered_ = hovered; }
  bool hovered() const { return hovered_; }

 protected:
  template <class T>
  static void describe_control(Describe<T>& d) {
    d.field("accepts_input", static_cast<bool T::*>(&Control::accepts_input))
        .field("look_target", static_cast<Ref<Graphic> T::*>(&Control::look_target))
        .field("normal_color", static_cast<Color T::*>(&Control::normal_color))
        .field("hover_color", static_cast<Color T::*>(&Control::hover_color))
        .field("pressed_color", static_cast<Color T::*>(&Control::pressed_color))
        .field("disabled_color", static_cast<Color T::*>(&Control::disabled_color));
  }
  // The sound of a control being used (a press, a pick).
  static void play_click();

 private:
  int pressing_ = 0;  // pointers that pressed it and are still down
  bool hovered_ = false;
};

}  // namespace bb

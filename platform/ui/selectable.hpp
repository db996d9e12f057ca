#pragma once
// The shared part of interactive controls: whether they respond, and their look. The look tints a
// target graphic (the Graphic on the control's own object unless `target_graphic` names another):
// disabled while not interactable, pressed while a pointer that pressed it is down, highlighted
// while the mouse is over it, normal otherwise.

#include "platform/core/component.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer_handlers.hpp"

namespace bb {

enum class ControlLook { normal, highlighted, pressed, disabled };

class Selectable : public Component, public PointerPressHandler, public PointerReleaseHandler {
 public:
  bool interactable = true;
  Ref<Graphic> target_graphic;
  Color normal_color{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlighted_color{0.9f, 0.9f, 0.9f, 1.0f};
  Color pressed_color{0.7f, 0.7f, 0.7f, 1.0f};
  Color disabled_color{0.55f, 0.55f, 0.55f, 0.5f};

  ControlLook look() const;
  Color tint() const;
  // The graphic the look applies to.
  const Graphic* tinted_graphic() const;

  void on_pointer_press(const PointerEventData& e) override;
  void on_pointer_release(const PointerEventData& e) override;
  void on_disable() override;

  // Set by the UI as the mouse enters and leaves the control.
  void set_hovered(bool hovered) { hovered_ = hovered; }
  bool hovered() const { return hovered_; }

 protected:
  template <class T>
  static void describe_selectable(Describe<T>& d) {
    d.field("interactable", static_cast<bool T::*>(&Selectable::interactable))
        .field("target_graphic", static_cast<Ref<Graphic> T::*>(&Selectable::target_graphic))
        .field("normal_color", static_cast<Color T::*>(&Selectable::normal_color))
        .field("highlighted_color", static_cast<Color T::*>(&Selectable::highlighted_color))
        .field("pressed_color", static_cast<Color T::*>(&Selectable::pressed_color))
        .field("disabled_color", static_cast<Color T::*>(&Selectable::disabled_color));
  }

 private:
  int pressing_ = 0;  // pointers that pressed it and are still down
  bool hovered_ = false;
};

}  // namespace bb

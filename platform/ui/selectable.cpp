/*
 * Derives a control's look and colour from whether it is interactable, how many presses are down
 * and whether the mouse is over it.
 */
#include "platform/ui/selectable.hpp"

#include "platform/core/scene_object.hpp"

namespace bb {

ControlLook Selectable::look() const {
  // The order is the priority: a disabled control stays disabled-looking even while pressed or
  // hovered.
  if (!interactable) return ControlLook::disabled;
  if (pressing_ > 0) return ControlLook::pressed;
  if (hovered_) return ControlLook::highlighted;
  return ControlLook::normal;
}

Color Selectable::tint() const {
  switch (look()) {
    case ControlLook::disabled: return disabled_color;
    case ControlLook::pressed: return pressed_color;
    case ControlLook::highlighted: return highlighted_color;
    case ControlLook::normal: break;
  }
  return normal_color;
}

const Graphic* Selectable::tinted_graphic() const {
  if (target_graphic) return target_graphic.get();
  return object().get_component<Graphic>();
}

void Selectable::on_pointer_press(const PointerEventData& /*e*/) { ++pressing_; }
void Selectable::on_pointer_release(const PointerEventData& /*e*/) {
  // A release can arrive after on_disable() has zeroed the count, which must not go negative.
  if (pressing_ > 0) --pressing_;
}
void Selectable::on_disable() {
  pressing_ = 0;
  hovered_ = false;
}

}  // namespace bb

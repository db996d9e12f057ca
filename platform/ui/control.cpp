/*
 * Keeps a control's pointer state and turns it into a look, and the look into a colour. Presses
 * are counted, not flagged, so the control stays pressed until the last of several pointers lets
 * go.
 */
#include "platform/ui/control.hpp"

#include "platform/audio/audio.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

ControlLook Control::look() const {
  if (!accepts_input) return ControlLook::disabled;
  if (pressing_ > 0) return ControlLook::pressed;
  if (hovered_) return ControlLook::highlighted;
  return ControlLook::normal;
}

Color Control::tint() const {
  switch (look()) {
    case ControlLook::disabled: return disabled_color;
    case ControlLook::pressed: return pressed_color;
    case ControlLook::highlighted: return hover_color;
    case ControlLook::normal: break;
  }
  return normal_color;
}

const Graphic* Control::tinted_graphic() const {
  if (look_target) return look_target.get();
  return object().get_component<Graphic>();
}

void Control::on_pointer_press(const PointerInfo& /*e*/) { ++pressing_; }
void Control::on_pointer_release(const PointerInfo& /*e*/) {
  // A release can arrive after on_disable() has zeroed the count, which must not go negative.
  if (pressing_ > 0) --pressing_;
}
void Control::on_disable() {
  pressing_ = 0;
  hovered_ = false;
}

void Control::play_click() { audio().play("click", 0.6f); }

}  // namespace bb

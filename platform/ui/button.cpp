/*
 * Pointer clicks and direct calls share press(), which runs the method bound in the scene before
 * the code callback. A control that is inactive or refuses input does neither.
 */
#include "platform/ui/button.hpp"

#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

void Button::on_pointer_click(const PointerInfo& /*e*/) { press(); }

void Button::press() {
  if (!accepts_input || !active_and_enabled()) return;
  play_click();
  call_bound_method(on_click_target, on_click_method, {}, str("button '", object().name(), "'"));
  if (on_click) on_click();
}

void Button::describe(Describe<Button>& d) {
  describe_control(d);
  d.field("on_click_target", &Button::on_click_target).field("on_click_method", &Button::on_click_method);
}

}  // namespace bb

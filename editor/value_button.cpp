#include "editor/value_button.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/method_binding.hpp"

namespace boxbots {

void ValueButton::awake() {
  auto* button = object().get_component<bb::Button>();
  if (!button) return;
  // The button sits on this object, so it never outlives this component.
  button->on_click = [this] {
    call_bound_method(target, method, bb::ValueList{bb::Value(value)}, bb::str("button '", object().name(), "'"));
  };
}

void ValueButton::describe(bb::Describe<ValueButton>& d) {
  d.field("target", &ValueButton::target).field("method", &ValueButton::method).field("value", &ValueButton::value);
}

BB_REGISTER_COMPONENT(ValueButton);

}  // namespace boxbots

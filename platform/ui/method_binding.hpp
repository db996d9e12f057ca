#pragma once
// A method bound by name in a scene file: an object path and a method name, kept by controls as
// two fields ("on_click_target" and "on_click_method", ...). Calling it calls the method on the
// first component of that object that registered it (see Component::call). The method receives
// as many of the event's values as it takes, so a method with no parameters can be bound to any
// event.

#include <string>
#include <string_view>

#include "platform/core/ref.hpp"
#include "platform/core/value.hpp"

namespace bb {

class SceneObject;

// Nothing happens for an empty method name. False (with an error logged naming `who`) when the
// target is gone or has no such method.
bool call_bound_method(const Ref<SceneObject>& target, const std::string& method, const ValueList& event_values,
                       std::string_view who);

}  // namespace bb

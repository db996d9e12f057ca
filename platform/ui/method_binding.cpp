/*
 * Finds a method by name among an object's components and calls it on the first that has it,
 * logging an error when the object or the method can't be found.
 */
#include "platform/ui/method_binding.hpp"

#include "platform/core/component.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

bool call_bound_method(const Ref<SceneObject>& target, const std::string& method, const ValueList& event_values,
                       std::string_view who) {
  if (method.empty()) return false;
  SceneObject* o = target.get();
  if (!o) {
    log_error(str(who, ": the object for '", method, "' is gone"));
    return false;
  }
  for (auto& c : o->components()) {
    const MethodInfo* m = c->type().method(method);
    if (!m) continue;
    // With one event value, an arity of 0 passes nothing and an arity of 3 passes just that one.
    const auto n = static_cast<std::ptrdiff_t>(std::min(m->arity, event_values.size()));
    return c->call(method, ValueList(event_values.begin(), event_values.begin() + n));
  }
  log_error(str(who, ": no component of '", o->name(), "' has a method '", method, "'"));
  return false;
}

}  // namespace bb

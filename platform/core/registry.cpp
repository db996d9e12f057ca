/*
 * Keeps the providers of each type, newest in front, and the values an engine makes on first use.
 * Type keys are small consecutive numbers, so they index the vectors directly. The free functions
 * at the end reach the registry through the thread's current engine.
 */
#include "platform/core/registry.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace bb {

namespace detail {
TypeKey next_type_key() {
  static std::atomic<TypeKey> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

Registry::~Registry() { clear(); }

void Registry::provide(TypeKey key, void* instance) {
  if (key >= slots_.size()) slots_.resize(key + 1);
  Slot& s = slots_[key];
  if (s.current) s.earlier.push_back(s.current);
  s.current = instance;
}

// With A, B and C provided in turn, withdrawing B leaves C current; withdrawing C then brings back
// A.
void Registry::withdraw(TypeKey key, void* instance) {
  if (key >= slots_.size()) return;
  Slot& s = slots_[key];
  std::erase(s.earlier, instance);
  if (s.current != instance) return;
  s.current = s.earlier.empty() ? nullptr : s.earlier.back();
  if (!s.earlier.empty()) s.earlier.pop_back();
}

void* Registry::make_local(TypeKey key, std::shared_ptr<void> (*make)()) {
  if (key >= locals_.size()) locals_.resize(key + 1);
  // make() runs before locals_[key] is evaluated, so a constructor may ask for other locals and
  // grow the vector.
  locals_[key] = make();
  local_order_.push_back(key);
  return locals_[key].get();
}

void Registry::clear() {
  slots_.clear();
  // Newest first, like members of a class: a later value may refer to an earlier one.
  for (auto it = local_order_.rbegin(); it != local_order_.rend(); ++it) locals_[*it].reset();
  locals_.clear();
  local_order_.clear();
}

Registry& registry() { return Engine::current().registry(); }
Registry* registry_or_null() {
  Engine* e = Engine::current_or_null();
  return e ? &e->registry() : nullptr;
}
std::weak_ptr<Registry> registry_handle() {
  Engine* e = Engine::current_or_null();
  return e ? e->registry_handle() : std::weak_ptr<Registry>();
}

}  // namespace bb

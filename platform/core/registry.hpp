#pragma once
// The engine's registry: "the one T" of the thread's engine, for subsystems (the settings store,
// the physics world, the input) and for a scene's singleton components (the HUD, the camera's
// target), found by type in constant time; and values the engine keeps for a module (its lists,
// its per-engine settings), made on first use and destroyed with the engine.
//
// How things register:
// - A subsystem attached to the engine is the one of its type while the engine lives
//   (Engine::attach). One made outside the engine keeps a `Provision<T>` member.
// - A scene singleton provides itself in awake() and withdraws in on_destroy():
//     void awake() override { bb::provide(*this); }
//     void on_destroy() override { bb::withdraw(*this); }
//   and is read with bb::find_one<T>() (null when there is none).
// The newest provider of a type is the one found; withdrawing it makes the one before it (if it
// still lives) the one again.
//
// All of this is the calling thread's current engine's (Engine::current()): nothing is shared
// between threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace bb {

// A small number per type, the same on every thread, handed out on first use.
using TypeKey = std::uint32_t;
namespace detail {
TypeKey next_type_key();
}
template <class T>
TypeKey type_key() {
  static const TypeKey key = detail::next_type_key();
  return key;
}

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  template <class T>
  void provide(T& instance) {
    provide(type_key<T>(), &instance);
  }
  // Harmless when `instance` is not (or no longer) provided.
  template <class T>
  void withdraw(T& instance) {
    withdraw(type_key<T>(), &instance);
  }
  template <class T>
  T* find() const {
    const TypeKey key = type_key<T>();
    return key < slots_.size() ? static_cast<T*>(slots_[key].current) : nullptr;
  }

  // The engine's own T, value-initialised on first use; destroyed with the engine (in reverse
  // order of first use).
  template <class T>
  T& local() {
    const TypeKey key = type_key<T>();
    if (key < locals_.size() && locals_[key]) return *static_cast<T*>(locals_[key].get());
    return *static_cast<T*>(make_local(key, [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
  }

  // The untyped forms: `instance` must point to the T of `key`.
  void provide(TypeKey key, void* instance);
  void withdraw(TypeKey key, void* instance);

  // Drops every provider and every local value; done by the engine after its objects are gone.
  void clear();

 private:
  struct Slot {
    void* current = nullptr;
    std::vector<void*> earlier;  // shadowed providers, oldest first
  };
  void* make_local(TypeKey key, std::shared_ptr<void> (*make)());

  std::vector<Slot> slots_;                    // by type key
  std::vector<std::shared_ptr<void>> locals_;  // by type key
  std::vector<TypeKey> local_order_;           // first use order
};

// Keeps `instance` provided as the current engine's one T for as long as this lives: for what is
// made outside the engine but used through it (an Input a test feeds, a store a test opens).
// Made on a thread with no engine it provides nothing. Safe to outlive the engine.
template <class T>
class Provision {
 public:
  explicit Provision(T& instance);
  ~Provision();
  Provision(const Provision&) = delete;
  Provision& operator=(const Provision&) = delete;

 private:
  std::weak_ptr<Registry> registry_;
  T* instance_;
};

// The current engine's registry: there must be an engine on the thread; or null when there is
// none; or a handle that reads empty once the engine is gone (empty when there is none).
Registry& registry();
Registry* registry_or_null();
std::weak_ptr<Registry> registry_handle();

template <class T>
Provision<T>::Provision(T& instance) : registry_(registry_handle()), instance_(&instance) {
  if (auto r = registry_.lock()) r->provide(instance);
}
template <class T>
Provision<T>::~Provision() {
  if (auto r = registry_.lock()) r->withdraw(*instance_);
}

// The game's face: the current engine's one T (null when none was provided), and providing or
// withdrawing one.
template <class T>
T* find_one() {
  return registry().find<T>();
}
template <class T>
void provide(T& instance) {
  registry().provide(instance);
}
template <class T>
void withdraw(T& instance) {
  registry().withdraw(instance);
}
// The current engine's own T (see Registry::local).
template <class T>
T& engine_local() {
  return registry().local<T>();
}

}  // namespace bb

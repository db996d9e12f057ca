#pragma once
// Weak references to scene objects, transforms and components.
//
// A Ref reads as empty once the thing it names has been removed from the engine (at the end of the
// frame in which it was destroyed). Timers, routines, network ids and fields that point at other
// objects all hold Refs, never raw pointers, so code resumed after its target died finds out.

#include <memory>

namespace bb {

class SceneObject;
class Transform;
class Component;

// Every engine-owned thing carries a life token; Refs watch it.
using LifeToken = std::shared_ptr<const char>;
using LifeWatch = std::weak_ptr<const char>;

const LifeToken& life_of(const SceneObject& o);
const LifeToken& life_of(const Transform& t);
const LifeToken& life_of(const Component& c);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { reset(p); }
  Ref(T& p) { reset(&p); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : watch_(other.watch()), ptr_(other.raw()) {}

  void reset(T* p = nullptr) {
    ptr_ = p;
    watch_ = p ? LifeWatch(life_of(*p)) : LifeWatch();
  }
  T* get() const { return watch_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

  // For conversions between Ref types only.
  const LifeWatch& watch() const { return watch_; }
  T* raw() const { return ptr_; }

 private:
  LifeWatch watch_;
  T* ptr_ = nullptr;
};

}  // namespace bb

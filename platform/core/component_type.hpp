#pragma once
// What the engine knows of a component class: its name, how to make one, its configurable fields
// and its methods callable by name. Built once per class from its describe() function.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/value.hpp"

namespace bb {

class Component;
class SceneObject;
class Transform;
class Template;

// A reference to a template by resource path, set from files as a string ("Car/car3").
class TemplateRef {
 public:
  TemplateRef() = default;
  explicit TemplateRef(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }
  // Loads (once, then cached) through the current engine; null when it does not exist.
  const Template* get() const;

 private:
  std::string path_;
};

// One configured value read from a scene or template file. Each read() returns false (with a
// message kept for the error report) when the value does not have the field's type.
class FieldSource {
 public:
  bool read(bool& out) const;
  bool read(std::int32_t& out) const;
  bool read(float& out) const;
  bool read(std::string& out) const;
  bool read(Vec2& out) const;
  bool read(Vec3& out) const;
  bool read(Vec4& out) const;   // colours: [r, g, b] or [r, g, b, a], or "#rrggbb[aa]"
  bool read(Quat& out) const;   // z angle in degrees, or Euler angles [x, y, z]
  bool read(TemplateRef& out) const;
  template <class E>
    requires std::is_enum_v<E>
  bool read(E& out) const {
    std::int32_t v = 0;
    if (!read(v)) return false;
    out = static_cast<E>(v);
    return true;
  }
  template <class X>
  bool read(Ref<X>& out) const {
    return read_object_path([&out](SceneObject* o) { out.reset(pick<X>(o)); });
  }
  template <class E>
  bool read(std::vector<E>& out) const {
    std::size_t n = 0;
    if (!list_size(n)) return false;
    out.assign(n, E{});
    for (std::size_t i = 0; i < n; ++i)
      if (!element(i).read(out[i])) return false;
    return true;
  }

  // Internal: the reader's state is opaque to components.
  struct Context;
  FieldSource(const void* json, Context* ctx) : json_(json), ctx_(ctx) {}

 private:
  template <class X>
  static X* pick(SceneObject* o);
  // Object references are resolved once the whole file is built; `deliver` gets the object (or
  // null when the path is empty).
  bool read_object_path(std::function<void(SceneObject*)> deliver) const;
  bool list_size(std::size_t& n) const;
  FieldSource element(std::size_t i) const;
  bool fail(std::string message) const;

  const void* json_;
  Context* ctx_;
};

enum class FieldKind { scalar, list, reference };

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const FieldSource&)> set;
};

// Who may run a method on this device by a remote call from another device.
enum class RemoteSender {
  any_room_member,  // any player in the room
  owner,            // only the player who owns the object the call names
};

struct MethodInfo {
  std::string name;
  // Set only for methods their component declares remotely callable; a received call of any
  // other method is dropped.
  std::optional<RemoteSender> remote;
  std::size_t arity = 0;
  bool returns_routine = false;
  // Calls the method; false when the arguments do not convert. Routines are returned in `out`.
  std::function<bool(Component&, const ValueList&, std::optional<Routine>& out)> call;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;  // empty for abstract types
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  const FieldInfo* field(std::string_view n) const;
  const MethodInfo* method(std::string_view n) const;
};

bool register_component_type(const ComponentType& type);
// Null when no type of that name is registered.
const ComponentType* find_component_type(std::string_view name);

// Argument conversion for methods called by name: numbers convert between int and float.
bool value_to(const Value& v, std::int32_t& out);
bool value_to(const Value& v, float& out);
bool value_to(const Value& v, bool& out);
bool value_to(const Value& v, std::string& out);

template <class T>
class Describe {
 public:
  explicit Describe(ComponentType& type) : type_(type) {}

  // A configurable field: set from files under `name`.
  template <class M>
  Describe& field(std::string name, M T::*member) {
    type_.fields.push_back(FieldInfo{std::move(name), [member](Component& c, const FieldSource& s) {
                                       return s.read(static_cast<T&>(c).*member);
                                     }});
    return *this;
  }

  // A method reachable by name. Arguments: int32, float, bool, std::string (by value or const&).
  template <class R, class... A>
  Describe& method(std::string name, R (T::*fn)(A...)) {
    static_assert(std::is_void_v<R> || std::is_same_v<R, Routine>,
                  "methods called by name return void or Routine");
    MethodInfo m;
    m.name = std::move(name);
    m.arity = sizeof...(A);
    m.returns_routine = std::is_same_v<R, Routine>;
    m.call = [fn](Component& c, const ValueList& args, std::optional<Routine>& out) {
      return invoke_with(static_cast<T&>(c), fn, args, out, std::index_sequence_for<A...>{});
    };
    type_.methods.push_back(std::move(m));
    return *this;
  }

  // A method reachable by name that other devices may also run here by a remote call, from the
  // senders `who` allows. Declared once, in place of method().
  template <class R, class... A>
  Describe& remote(std::string name, R (T::*fn)(A...), RemoteSender who) {
    method(std::move(name), fn);
    type_.methods.back().remote = who;
    return *this;
  }

 private:
  template <class R, class... A, std::size_t... I>
  static bool invoke_with(T& self, R (T::*fn)(A...), const ValueList& args, std::optional<Routine>& out,
                          std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) return false;
    std::tuple<std::remove_cvref_t<A>...> converted;
    if (!(true && ... && value_to(args[I], std::get<I>(converted)))) return false;
    if constexpr (std::is_same_v<R, Routine>)
      out.emplace((self.*fn)(std::get<I>(converted)...));
    else
      (self.*fn)(std::get<I>(converted)...);
    return true;
  }
  ComponentType& type_;
};

template <class T>
const ComponentType& component_type(const char* name) {
  static const ComponentType type = [name] {
    ComponentType t;
    t.name = name;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.make = [] { return std::unique_ptr<Component>(new T()); };
    if constexpr (requires(Describe<T>& d) { T::describe(d); }) {
      Describe<T> d(t);
      T::describe(d);
    }
    return t;
  }();
  return type;
}

}  // namespace bb

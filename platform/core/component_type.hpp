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
#include "platform/core/registry.hpp"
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

// Bounds of a configured number: every number of the field (each element of a vector, an enum's
// value) must lie within [min, max]. Numbers in files are finite and within
// ±FieldRange::file_limit even when a field gives no range.
struct FieldRange {
  static constexpr float file_limit = 1.0e6f;
  float min = -file_limit;
  float max = file_limit;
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
  bool read(Vec4& out) const;  // colours: [r, g, b] or [r, g, b, a], or "#rrggbb[aa]"
  bool read(Quat& out) const;  // z angle in degrees, or Euler angles [x, y, z]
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

  // False (with "out of range min..max" kept) when a number of `v` lies outside `range`.
  bool check(float v, FieldRange range) const;
  bool check(std::int32_t v, FieldRange range) const { return check(static_cast<float>(v), range); }
  bool check(Vec2 v, FieldRange range) const { return check(v.x, range) && check(v.y, range); }
  bool check(Vec3 v, FieldRange range) const { return check(v.x, range) && check(v.y, range) && check(v.z, range); }
  template <class E>
  requires std::is_enum_v<E>
  bool check(E v, FieldRange range) const { return check(static_cast<float>(static_cast<std::int32_t>(v)), range); }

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
  // Whether `call` would take these arguments (their number, and each converts), without calling.
  std::function<bool(const ValueList&)> accepts;
};

// The per-frame calls a component class has its own version of; the engine's phase loops visit
// only the components whose class has the call.
enum ComponentHook : std::uint8_t {
  hook_update = 1,
  hook_late_update = 2,
  hook_fixed_update = 4,
  hook_gui = 8,
  all_hooks = 15,
};

struct ComponentType {
  std::string name;
  TypeKey key = 0;                                   // type_key of the class
  std::uint8_t hooks = all_hooks;                    // ComponentHook bits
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

  // A configurable number (or vector of numbers, or enum) that must lie within `range`.
  template <class M>
  Describe& field(std::string name, M T::*member, FieldRange range) {
    type_.fields.push_back(FieldInfo{std::move(name), [member, range](Component& c, const FieldSource& s) {
                                       M value{};
                                       if (!s.read(value) || !s.check(value, range)) return false;
                                       static_cast<T&>(c).*member = value;
                                       return true;
                                     }});
    return *this;
  }

  // A method reachable by name. Arguments: int32, float, bool, std::string (by value or const&).
  template <class R, class... A>
  Describe& method(std::string name, R (T::*fn)(A...)) {
    static_assert(std::is_void_v<R> || std::is_same_v<R, Routine>, "methods called by name return void or Routine");
    MethodInfo m;
    m.name = std::move(name);
    m.arity = sizeof...(A);
    m.returns_routine = std::is_same_v<R, Routine>;
    m.call = [fn](Component& c, const ValueList& args, std::optional<Routine>& out) {
      return invoke_with(static_cast<T&>(c), fn, args, out, std::index_sequence_for<A...>{});
    };
    m.accepts = [](const ValueList& args) { return convert<A...>(args, std::index_sequence_for<A...>{}).has_value(); };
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
  template <class... A, std::size_t... I>
  static std::optional<std::tuple<std::remove_cvref_t<A>...>> convert(const ValueList& args,
                                                                      std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) return std::nullopt;
    std::tuple<std::remove_cvref_t<A>...> converted;
    if (!(true && ... && value_to(args[I], std::get<I>(converted)))) return std::nullopt;
    return converted;
  }
  template <class R, class... A, std::size_t... I>
  static bool invoke_with(T& self, R (T::*fn)(A...), const ValueList& args, std::optional<Routine>& out,
                          std::index_sequence<I...> order) {
    auto converted = convert<A...>(args, order);
    if (!converted) return false;
    if constexpr (std::is_same_v<R, Routine>)
      out.emplace((self.*fn)(std::get<I>(*converted)...));
    else
      (self.*fn)(std::get<I>(*converted)...);
    return true;
  }
  ComponentType& type_;
};

namespace detail {
// Whether T has its own version of a hook that Component declares as `void (Component::*)()`.
// An override that cannot be named from here (declared private or protected) counts as one.
template <class P>
constexpr bool own_hook(bool nameable, P) {
  return !nameable || !std::is_same_v<P, void (Component::*)()>;
}
#define BB_OWN_HOOK(T, fn)                                     \
  [] {                                                         \
    if constexpr (requires { &T::fn; })                        \
      return ::bb::detail::own_hook(true, decltype(&T::fn){}); \
    else                                                       \
      return true;                                             \
  }()
}  // namespace detail

template <class T>
const ComponentType& component_type(const char* name) {
  static const ComponentType type = [name] {
    ComponentType t;
    t.name = name;
    t.key = type_key<T>();
    t.hooks = static_cast<std::uint8_t>(
        (BB_OWN_HOOK(T, update) ? hook_update : 0) | (BB_OWN_HOOK(T, late_update) ? hook_late_update : 0) |
        (BB_OWN_HOOK(T, fixed_update) ? hook_fixed_update : 0) | (BB_OWN_HOOK(T, on_gui) ? hook_gui : 0));
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.make = [] { return std::unique_ptr<Component>(new T()); };
    if constexpr (requires(Describe<T> & d) { T::describe(d); }) {
      Describe<T> d(t);
      T::describe(d);
    }
    return t;
  }();
  return type;
}

#undef BB_OWN_HOOK

}  // namespace bb

/*
 * Keeps the table of component types by name, converts call arguments from Value, and reads
 * configured fields from JSON. Each FieldSource wraps one JSON value and a context that may be
 * null; its read overloads check the value's kind and limits, and failures go through fail(),
 * which records the message and returns false. References to scene objects are not resolved while
 * reading but queued in the context with a callback.
 */
#include "platform/core/component_type.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/core/template_data.hpp"

namespace bb {
namespace {

using json = nlohmann::json;

struct TypeTable {
  std::mutex mutex;
  std::map<std::string, const ComponentType*, std::less<>> types;
};
// The table is made on first use because types are registered while statics in other source files
// are being initialised, when a global table might not exist yet.
TypeTable& type_table() {
  static TypeTable r;
  return r;
}

// The pointer is held untyped, so it must really point to an nlohmann::json that outlives the
// FieldSource.
const json& J(const void* p) { return *static_cast<const json*>(p); }

// out needs room for max_n floats. Entries past the end of a shorter array keep the caller's
// defaults, and a failure may leave some already overwritten, which is why callers pass a local
// array.
bool read_floats(const json& j, float* out, std::size_t min_n, std::size_t max_n) {
  if (!j.is_array() || j.size() < min_n || j.size() > max_n) return false;
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
    if (!std::isfinite(out[i]) || std::abs(out[i]) > FieldRange::file_limit) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool register_component_type(const ComponentType& type) {
  TypeTable& r = type_table();
  std::lock_guard lock(r.mutex);
  // The address is stored, not a copy, so the type must outlive the table. If the name is taken,
  // the first registration stays and this returns false.
  return r.types.emplace(type.name, &type).second;
}

const ComponentType* find_component_type(std::string_view name) {
  TypeTable& r = type_table();
  std::lock_guard lock(r.mutex);
  auto it = r.types.find(name);
  return it == r.types.end() ? nullptr : it->second;
}

const FieldInfo* ComponentType::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

// Component timers keep the returned pointer until they fire, so the methods of a type in use must
// not be added to or moved.
const MethodInfo* ComponentType::method(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

bool value_to(const Value& v, std::int32_t& out) {
  if (auto* i = std::get_if<std::int32_t>(&v)) return out = *i, true;
  if (auto* f = std::get_if<float>(&v)) {
    // The limit lies below 2147483647, so the cast cannot overflow; NaN and infinity are refused
    // too. The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(*f) || std::abs(*f) > 2.1e9f) return false;
    return out = static_cast<std::int32_t>(*f), true;
  }
  return false;
}
bool value_to(const Value& v, float& out) {
  if (auto* f = std::get_if<float>(&v)) return out = *f, true;
  // A float holds whole numbers exactly only up to 16777216; larger ones may be rounded.
  if (auto* i = std::get_if<std::int32_t>(&v)) return out = static_cast<float>(*i), true;
  return false;
}
bool value_to(const Value& v, bool& out) {
  if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
  return false;
}
bool value_to(const Value& v, std::string& out) {
  if (auto* s = std::get_if<std::string>(&v)) return out = *s, true;
  return false;
}

const Template* TemplateRef::get() const {
  if (path_.empty()) return nullptr;
  Engine* e = Engine::current_or_null();
  return e ? e->load_template(path_) : nullptr;
}

// ---- FieldSource ----

bool FieldSource::fail(std::string message) const {
  // The first message wins, so the detail from an inner read survives a more general one added by
  // its caller.
  if (ctx_ && ctx_->error.empty()) ctx_->error = std::move(message);
  return false;
}

bool FieldSource::read(bool& out) const {
  if (!J(json_).is_boolean()) return fail("expected true or false");
  out = J(json_).get<bool>();
  return true;
}

bool FieldSource::read(std::int32_t& out) const {
  const json& j = J(json_);
  // A value written as 3.0 is a floating-point number to the JSON library and is refused here.
  if (!j.is_number_integer()) return fail("expected a whole number");
  const auto v = j.get<std::int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) return fail("number out of the 32-bit range");
  out = static_cast<std::int32_t>(v);
  return true;
}

bool FieldSource::read(float& out) const {
  const json& j = J(json_);
  if (!j.is_number()) return fail("expected a number");
  // out is assigned before the range test, so callers must not use it after a false result.
  out = j.get<float>();
  if (!std::isfinite(out) || std::abs(out) > FieldRange::file_limit)
    return fail(str("number out of range (beyond ", FieldRange::file_limit, ")"));
  return true;
}

bool FieldSource::check(float v, FieldRange range) const {
  // Both ends are included, and NaN fails the comparisons and is refused.
  if (v >= range.min && v <= range.max) return true;
  return fail(str("out of range ", range.min, "..", range.max));
}

bool FieldSource::read(std::string& out) const {
  if (!J(json_).is_string()) return fail("expected a string");
  out = J(json_).get<std::string>();
  return true;
}

bool FieldSource::read(Vec2& out) const {
  float v[2] = {0, 0};
  if (!read_floats(J(json_), v, 2, 2)) return fail("expected [x, y]");
  out = {v[0], v[1]};
  return true;
}

bool FieldSource::read(Vec3& out) const {
  float v[3] = {0, 0, 0};
  // With two numbers z stays 0.
  if (!read_floats(J(json_), v, 2, 3)) return fail("expected [x, y] or [x, y, z]");
  out = {v[0], v[1], v[2]};
  return true;
}

bool FieldSource::read(Vec4& out) const {
  const json& j = J(json_);
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float c[4] = {0, 0, 0, 1};
      bool ok = true;
      // For "#ff8000" this runs three times: ff gives 1, 80 gives 128/255 or about 0.502, 00 gives
      // 0, and alpha keeps its default of 1.
      for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
        const int hi = hex_digit(s[1 + 2 * i]), lo = hex_digit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0) ok = false;
        c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        out = {c[0], c[1], c[2], c[3]};
        return true;
      }
    }
    return fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
  }
  float v[4] = {0, 0, 0, 1};
  // Unlike the hex form, list values are not divided by 255, so 1 here equals ff there.
  if (!read_floats(j, v, 3, 4)) return fail("expected [r, g, b] or [r, g, b, a]");
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldSource::read(Quat& out) const {
  const json& j = J(json_);
  if (j.is_number()) {
    const float z = j.get<float>();
    if (!std::isfinite(z) || std::abs(z) > FieldRange::file_limit) return fail("angle out of range");
    out = quat_from_z(z);
    return true;
  }
  float v[3] = {0, 0, 0};
  if (!read_floats(j, v, 3, 3)) return fail("expected an angle in degrees or Euler angles [x, y, z]");
  out = quat_from_euler({v[0], v[1], v[2]});
  return true;
}

bool FieldSource::read(TemplateRef& out) const {
  std::string path;
  if (!read(path)) return false;
  // Existence is checked only while validating with an engine present. An empty path is accepted
  // and makes TemplateRef::get return null.
  if (ctx_ && ctx_->validating && !path.empty()) {
    Engine* e = Engine::current_or_null();
    if (e && !e->template_exists(path)) return fail("no template named '" + path + "'");
  }
  out = TemplateRef(std::move(path));
  return true;
}

bool FieldSource::read_object_path(std::function<void(SceneObject*)> deliver) const {
  std::string path;
  if (!read(path)) return fail("expected an object path");
  if (path.empty()) {
    deliver(nullptr);
    return true;
  }
  if (!ctx_) return fail("object references need a file context");
  // Validation checks the path but never calls deliver, so no object is touched.
  if (ctx_->validating) {
    if (ctx_->path_exists && !ctx_->path_exists(path)) return fail("no object at path '" + path + "'");
    return true;
  }
  // The callback runs after this read has returned, so whatever it refers to must still be alive
  // then.
  ctx_->deferred.push_back(FieldSource::Context::Deferred{std::move(path), std::move(deliver), ctx_->where});
  return true;
}

bool FieldSource::list_size(std::size_t& n) const {
  if (!J(json_).is_array()) return fail("expected a list");
  n = J(json_).size();
  return true;
}

// i must be below the size from list_size, since indexing a const JSON array is unchecked. The
// element shares the context, so its errors land in the same place.
FieldSource FieldSource::element(std::size_t i) const { return FieldSource(&J(json_)[i], ctx_); }

}  // namespace bb

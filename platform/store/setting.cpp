#include "platform/store/setting.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/log.hpp"
#include "platform/store/settings_store.hpp"

namespace bb {

namespace {

// The stored key of a family's member, or the one key of a row with no members; for the table of
// settings the member is the family's placeholder ("key_" + "<action>").
std::string key_of(std::string_view key, std::string_view member_name) { return str(key, member_name); }

// The shortest of six significant digits: 0.8f is "0.8", as the float was written.
std::string float_text(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

}  // namespace

std::int32_t IntSetting::held(std::int32_t value) const { return std::clamp(value, min, max); }

std::int32_t IntSetting::read(const SettingsStore& store, std::string_view member_name) const {
  // Absent and mistyped values come back as the default, which stays as it is even outside the
  // range (where it stands for "not set").
  const std::int32_t stored = store.get_int(key_of(key, member_name), default_value);
  return stored == default_value ? default_value : held(stored);
}

void IntSetting::write(SettingsStore& store, std::int32_t value, std::string_view member_name) const {
  store.set_int(key_of(key, member_name), held(value));
}

float FloatSetting::held(float value) const {
  return std::isfinite(value) ? std::clamp(value, min, max) : default_value;
}

float FloatSetting::read(const SettingsStore& store, std::string_view member_name) const {
  return held(store.get_float(key_of(key, member_name), default_value));
}

void FloatSetting::write(SettingsStore& store, float value, std::string_view member_name) const {
  store.set_float(key_of(key, member_name), held(value));
}

bool FlagSetting::read(const SettingsStore& store, std::string_view member_name) const {
  const std::int32_t stored = store.get_int(key_of(key, member_name), default_value ? 1 : 0);
  return stored == 0 || stored == 1 ? stored == 1 : default_value;
}

void FlagSetting::write(SettingsStore& store, bool on, std::string_view member_name) const {
  store.set_int(key_of(key, member_name), on ? 1 : 0);
}

std::string TextSetting::read(const SettingsStore& store, std::string_view member_name) const {
  return store.get_string(key_of(key, member_name), default_value);
}

void TextSetting::write(SettingsStore& store, std::string_view value, std::string_view member_name) const {
  store.set_string(key_of(key, member_name), value);
}

SettingText describe(const SettingRow& row) {
  struct Describe {
    SettingText operator()(const IntSetting* s) const {
      constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
      constexpr auto highest = std::numeric_limits<std::int32_t>::max();
      std::string range;
      if (s->min != lowest || s->max != highest)
        range = s->max == highest ? str(s->min, "..")
                                  : str(s->min == lowest ? std::string() : str(s->min), "..", s->max);
      return {key_of(s->key, s->member), "int", str(s->default_value), range, std::string(s->meaning)};
    }
    SettingText operator()(const FloatSetting* s) const {
      return {key_of(s->key, s->member), "float", float_text(s->default_value),
              float_text(s->min) + ".." + float_text(s->max), std::string(s->meaning)};
    }
    SettingText operator()(const FlagSetting* s) const {
      return {key_of(s->key, s->member), "0/1", s->default_value ? "1" : "0", "", std::string(s->meaning)};
    }
    SettingText operator()(const TextSetting* s) const {
      return {key_of(s->key, s->member), "string", str('"', s->default_value, '"'), "", std::string(s->meaning)};
    }
  };
  return std::visit(Describe{}, row);
}

}  // namespace bb

#pragma once
// A setting as a row of a table: one value the settings store keeps, with its key, its type, the
// value a reader takes while it is absent, its range and what it means. Everyone who reads or
// writes the value goes through its row, so every reader of a key sees the same value:
// - absent, or stored as another type: the row's default;
// - a number outside the range: the nearest end of it (a stored 1.5 of a 0..1 volume is 1);
// - a float that is not finite, or a flag that is neither 0 nor 1: the default.
// Writes are held to the same range, so what is stored is what is read back.
//
// A row with `member` set names a family of keys, one per member: the key is `key` followed by
// the member's name ("key_" + "fire"), each with the row's type, default and range.
//
// A row converts to its key, for code that only names the key (has_key, delete_key).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace bb {

class SettingsStore;

// A 32-bit integer in min..max. Its default may lie outside the range, where it stands for "not
// set" (a window size not yet remembered): absent, it reads as the default; stored, it is held.
struct IntSetting {
  std::string_view key;
  std::int32_t default_value = 0;
  std::int32_t min = std::numeric_limits<std::int32_t>::min();
  std::int32_t max = std::numeric_limits<std::int32_t>::max();
  std::string_view meaning;
  std::string_view member = {};  // a family's members, e.g. "<action>"; empty: one key

  std::int32_t held(std::int32_t value) const;  // the nearest value in range
  std::int32_t read(const SettingsStore& store, std::string_view member_name = {}) const;
  void write(SettingsStore& store, std::int32_t value, std::string_view member_name = {}) const;
  constexpr operator std::string_view() const { return key; }
};

// A 32-bit float in min..max.
struct FloatSetting {
  std::string_view key;
  float default_value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  std::string_view meaning;
  std::string_view member = {};

  float held(float value) const;  // the nearest value in range; not finite: the default
  float read(const SettingsStore& store, std::string_view member_name = {}) const;
  void write(SettingsStore& store, float value, std::string_view member_name = {}) const;
  constexpr operator std::string_view() const { return key; }
};

// On or off, stored as the integer 1 or 0.
struct FlagSetting {
  std::string_view key;
  bool default_value = false;
  std::string_view meaning;
  std::string_view member = {};

  bool read(const SettingsStore& store, std::string_view member_name = {}) const;
  void write(SettingsStore& store, bool on, std::string_view member_name = {}) const;
  constexpr operator std::string_view() const { return key; }
};

// A string.
struct TextSetting {
  std::string_view key;
  std::string_view default_value;
  std::string_view meaning;
  std::string_view member = {};

  std::string read(const SettingsStore& store, std::string_view member_name = {}) const;
  void write(SettingsStore& store, std::string_view value, std::string_view member_name = {}) const;
  constexpr operator std::string_view() const { return key; }
};

// A table lists its rows by reference: a row stays defined once, in the module that reads it.
using SettingRow = std::variant<const IntSetting*, const FloatSetting*, const FlagSetting*, const TextSetting*>;

// A row as a person reads it in a table of settings.
struct SettingText {
  std::string key;       // "volume", "key_<action>"
  std::string type;      // "int", "float", "0/1", "string"
  std::string fallback;  // the default: "0.8", "0", "\"eu\"", "" for an empty string
  std::string range;     // "0..1", "320..16384"; "" when any value of the type is taken
  std::string meaning;
};
SettingText describe(const SettingRow& row);

}  // namespace bb

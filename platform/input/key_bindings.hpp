#pragma once
// Which key does what: every game action has one key the player may change, kept in the settings
// store as "key_<action>" = the key's name (key_name). Arrow keys keep driving and turning
// whatever is bound, and controllers and the mouse are not affected by bindings.
//
// Actions and their default keys:
//   "drive_forward" W, "drive_back" S, "turn_left" A, "turn_right" D (the "Vertical" and
//   "Horizontal" axes), "fire" left Ctrl (with the left mouse button: "Fire1"), "rebuild" F,
//   "scoreboard" Tab.

#include <array>
#include <string_view>

#include "platform/input/key.hpp"
#include "platform/store/setting.hpp"

namespace bb {

class SettingsStore;

struct ActionInfo {
  std::string_view name;   // "drive_forward"
  std::string_view label;  // "Drive forward", for a settings screen
  Key default_key;
};

class KeyBindings {
 public:
  // The settings store keeps an action's key under "key_" and the action's name.
  static constexpr TextSetting key_setting{
      .key = "key_",
      .default_value = "",
      .meaning = "the action's key by name (\"w\", \"left_ctrl\"); absent or unknown: its default key",
      .member = "<action>"};
  static constexpr std::size_t action_count = 7;
  static const std::array<ActionInfo, action_count>& actions();

  KeyBindings();

  // Key::unknown for a name that is not an action.
  Key key(std::string_view action) const;
  // Binds `k` to the action; an action that had `k` takes this action's old key, so no key does
  // two things and no action is left without one. False (nothing changes) for an unknown action
  // or Key::unknown.
  bool set(std::string_view action, Key k);
  void reset();  // every action back to its default key

  // Reads every "key_<action>"; a missing or unknown name leaves the default, and a key stored for
  // two actions keeps only the first.
  void load(const SettingsStore& store);
  // Writes every action's key in one commit, so the stored set is always whole.
  void save(SettingsStore& store) const;

  bool operator==(const KeyBindings&) const = default;

 private:
  std::array<Key, action_count> keys_{};
};

// Stable lower-case names of keys ("w", "7", "up", "left_ctrl", "f5"); "" for Key::unknown.
std::string_view key_name(Key k);
// The key of a name; Key::unknown when none.
Key key_from_name(std::string_view name);
// How a key reads to a player ("W", "Up", "Left Ctrl", "F5").
std::string key_label(Key k);

}  // namespace bb

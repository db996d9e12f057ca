/*
 * Keeps one key for each game action and converts keys to and from the names used in the settings
 * store. An action's position in action_table is also its position in keys_, so lookups, loading
 * and saving all go through that index. Changes after a reset go through set, which swaps keys
 * rather than overwriting them, so no two actions share a key.
 */
#include "platform/input/key_bindings.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/store/settings_store.hpp"

namespace bb {

namespace {

// The default keys must all differ: set's swap keeps keys distinct only if they start that way.
constexpr std::array<ActionInfo, KeyBindings::action_count> action_table{{
    {"drive_forward", "Drive forward", Key::w},
    {"drive_back", "Drive back", Key::s},
    {"turn_left", "Turn left", Key::a},
    {"turn_right", "Turn right", Key::d},
    {"fire", "Fire", Key::left_ctrl},
    {"rebuild", "Rebuild", Key::f},
    {"scoreboard", "Scoreboard", Key::tab},
}};

// Indexed by the value of Key. These names are what save writes, so after renaming one, stored
// settings that use the old name load as the default.
constexpr std::array<std::string_view, key_count> key_names{
    "",           "a",           "b",        "c",         "d",       "e",         "f",      "g",         "h",
    "i",          "j",           "k",        "l",         "m",       "n",         "o",      "p",         "q",
    "r",          "s",           "t",        "u",         "v",       "w",         "x",      "y",         "z",
    "0",          "1",           "2",        "3",         "4",       "5",         "6",      "7",         "8",
    "9",          "up",          "down",     "left",      "right",   "space",     "enter",  "escape",    "backspace",
    "delete",     "tab",         "home",     "end",       "page_up", "page_down", "insert", "left_ctrl", "right_ctrl",
    "left_shift", "right_shift", "left_alt", "right_alt", "f1",      "f2",        "f3",     "f4",        "f5",
    "f6",         "f7",          "f8",       "f9",        "f10",     "f11",       "f12",
};

// A missing name would shift later ones down and leave the last entry empty, which these two
// checks catch at compile time.
static_assert(key_names[static_cast<std::size_t>(Key::up)] == "up" && key_names[key_count - 1] == "f12",
              "one name per key, in the order of Key");

int index_of(std::string_view action) {
  for (std::size_t i = 0; i < action_table.size(); ++i)
    if (action_table[i].name == action) return static_cast<int>(i);
  return -1;
}

}  // namespace

const std::array<ActionInfo, KeyBindings::action_count>& KeyBindings::actions() { return action_table; }

KeyBindings::KeyBindings() { reset(); }

void KeyBindings::reset() {
  for (std::size_t i = 0; i < action_table.size(); ++i) keys_[i] = action_table[i].default_key;
}

Key KeyBindings::key(std::string_view action) const {
  const int i = index_of(action);
  return i < 0 ? Key::unknown : keys_[static_cast<std::size_t>(i)];
}

bool KeyBindings::set(std::string_view action, Key k) {
  const int i = index_of(action);
  if (i < 0 || k == Key::unknown || k == Key::count_) return false;
  const Key old = keys_[static_cast<std::size_t>(i)];
  // With fire on left_ctrl and rebuild on f, setting fire to f moves rebuild to left_ctrl. Setting
  // an action to the key it already has changes nothing.
  for (Key& other : keys_)
    if (other == k) other = old;
  keys_[static_cast<std::size_t>(i)] = k;
  return true;
}

void KeyBindings::load(const SettingsStore& store) {
  // Starting from the defaults makes the result depend only on the store, not on earlier bindings.
  reset();
  for (std::size_t i = 0; i < action_table.size(); ++i) {
    const Key k = key_from_name(key_setting.read(store, action_table[i].name));
    if (k == Key::unknown) continue;
    const auto loaded = keys_.begin() + static_cast<std::ptrdiff_t>(i);  // the actions before this one
    // Applied only if no earlier action holds the key, so set can swap only with later actions and
    // never disturbs one already loaded. If drive_forward and drive_back are both stored as s, the
    // first takes s and passes w to drive_back, whose own s is then skipped, leaving it on w.
    if (std::find(keys_.begin(), loaded, k) == loaded) set(action_table[i].name, k);
  }
}

void KeyBindings::save(SettingsStore& store) const {
  SettingsStore::Batch batch(store);
  for (std::size_t i = 0; i < action_table.size(); ++i)
    key_setting.write(store, key_name(keys_[i]), action_table[i].name);
}

std::string_view key_name(Key k) {
  const auto i = static_cast<std::size_t>(k);
  // Key::count_ lies past the table and gets an empty name.
  return i < key_names.size() ? key_names[i] : std::string_view();
}

Key key_from_name(std::string_view name) {
  if (name.empty()) return Key::unknown;
  for (std::size_t i = 1; i < key_names.size(); ++i)
    if (key_names[i] == name) return static_cast<Key>(i);
  return Key::unknown;
}

// Turns underscores into spaces and capitalises each word, so page_up becomes "Page Up"; digits
// pass through unchanged.
std::string key_label(Key k) {
  std::string out(key_name(k));
  bool word_start = true;
  for (char& c : out) {
    if (c == '_') {
      c = ' ';
      word_start = true;
    } else {
      if (word_start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      word_start = false;
    }
  }
  return out;
}

}  // namespace bb

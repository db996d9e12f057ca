/*
 * Moves the player's stored progress by reading a counter, adding one and writing it back, with
 * nothing cached between calls.
 */
#include "match/stored_counters.hpp"

#include <cstdint>
#include <limits>

#include "design/settings_keys.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

namespace {

std::int32_t plus_one(std::int32_t v) { return v < std::numeric_limits<std::int32_t>::max() ? v + 1 : v; }

}  // namespace

void ensure_kill_counter() {
  bb::SettingsStore& store = bb::settings();
  if (!store.has_key(settings_keys::exp)) store.set_int(settings_keys::exp, 0);
}

void count_kill() {
  ensure_kill_counter();
  bb::SettingsStore& store = bb::settings();
  const std::int32_t e = plus_one(store.get_int(settings_keys::exp));
  store.set_int(settings_keys::exp, e);
  const std::int32_t p = store.get_int(settings_keys::pointmax);
  // With pointmax at 52 the step comes when exp reaches 10, since 52 / 5 is 10; below 5 the
  // quotient is 0 and a single kill is enough.
  if (e >= p / 5) {
    store.set_int(settings_keys::pointmax, plus_one(p));
    store.set_int(settings_keys::exp, 0);
  }
}

void count_room_exit() {
  bb::SettingsStore& store = bb::settings();
  store.set_int(settings_keys::pointmax, plus_one(store.get_int(settings_keys::pointmax)));
}

}  // namespace boxbots

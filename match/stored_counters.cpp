#include "match/stored_counters.hpp"

#include <cstdint>
#include <limits>

#include "platform/store/settings_store.hpp"

namespace boxbots {

namespace {

std::int32_t plus_one(std::int32_t v) { return v < std::numeric_limits<std::int32_t>::max() ? v + 1 : v; }

}  // namespace

void count_kill() {
  bb::SettingsStore& store = bb::settings();
  if (!store.has_key("exp")) store.set_int("exp", 0);
  const std::int32_t e = plus_one(store.get_int("exp"));
  store.set_int("exp", e);
  const std::int32_t p = store.get_int("pointmax");
  if (e >= p / 5) {
    store.set_int("pointmax", plus_one(p));
    store.set_int("exp", 0);
  }
}

void count_room_exit() {
  bb::SettingsStore& store = bb::settings();
  store.set_int("pointmax", plus_one(store.get_int("pointmax")));
}

}  // namespace boxbots

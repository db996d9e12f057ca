/*
 * Gathers the settings rows, the game's own and those the engine modules define, into one static
 * array of their addresses.
 */
#include "design/settings_keys.hpp"

namespace boxbots::settings_keys {

// In the header's order.
std::span<const bb::SettingRow> table() {
  static const bb::SettingRow rows[] = {
      &name,
      &server,
      &address,
      &pointmax,
      &exp,
      &ads,
      &design,
      &design_slots,
      &design_slot_title,
      &design_slot_pick,
      &first_match_hint_shown,
      &returned_for_idle,
      &volume,
      &mute,
      &ui_scale,
      &fullscreen,
      &window_width,
      &window_height,
      &key_binding,
      &ad_unit_banner,
      &ad_unit_interstitial,
      &ad_unit_app_open,
  };
  // The span only views the array, which must therefore be static to outlive the call.
  return rows;
}

}  // namespace boxbots::settings_keys

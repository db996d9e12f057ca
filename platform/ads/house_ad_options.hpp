#pragma once
// Settings of the desktop stand-in that serves the game's own house ads: how often a load fills,
// how long loads take, whether showing fails and how long a full-screen ad stays up. Tests set
// these to drive every path.

#include <cstdint>
#include <string>

namespace bb {

struct HouseAdOptions {
  float fill_rate = 1.0f;  // chance that a load fills, 0..1 (0: every load fails)
  std::string no_fill_message = "No ad to show.";
  float init_latency = 0.05f;      // seconds until initialisation completes
  float load_latency = 0.25f;      // seconds from a load to its outcome
  bool fail_presentation = false;  // every show fails
  std::string present_failure_message = "The ad could not be shown.";
  float full_screen_seconds = 5.0f;  // a full-screen ad closes by itself after this
  std::int64_t paid_value = 1000;    // micro-units reported by the paid event
  std::string currency_code = "USD";
  std::uint64_t seed = 1;  // for fill_rate between 0 and 1
};

}  // namespace bb

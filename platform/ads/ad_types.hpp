#pragma once
// Small value types of the advertising client.

#include <cstdint>
#include <string>

namespace bb {

// An ad request. The game's requests are all empty: no keywords, targeting or extras.
struct AdRequest {};

struct AdError {
  std::string message;
};

// In density-independent points.
struct AdSize {
  int width = 320;
  int height = 50;
  static constexpr AdSize banner() { return AdSize{320, 50}; }
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { top, bottom };

enum class ScreenOrientation { portrait, landscape };

// Revenue of one ad, as the client reports it.
struct AdRevenue {
  std::int64_t value = 0;  // micro-units of the currency
  std::string currency_code;
};

}  // namespace bb

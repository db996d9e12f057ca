#pragma once
// A full-screen ad shown at a natural break. Loaded once, shown once.

#include "platform/ads/full_screen_ad.hpp"

namespace bb {

class InterstitialAd : public FullScreenAd {
 public:
  InterstitialAd(std::weak_ptr<detail::AdServer> server, std::string unit_id)
      : FullScreenAd(std::move(server), Format::interstitial, std::move(unit_id)) {}

  // Requests an ad; the outcome arrives later through on_loaded or on_failed_to_load.
  void load(const AdRequest& request);
  // True once an ad has loaded and until it is shown.
  bool is_loaded() const { return ready_ && !destroyed_; }

  std::function<void()> on_loaded;
  std::function<void(const AdError&)> on_failed_to_load;
};

}  // namespace bb

#pragma once
// Internal: the state of the house-ad stand-in shared by the client and the ad objects it made.
// Everything it reports reaches the game through deliver(): callbacks run in update(), on the
// thread that runs the frame, never inside the call that caused them.

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/ads/ad_types.hpp"
#include "platform/ads/house_ad_options.hpp"

namespace bb {

class BannerView;
class FullScreenAd;

namespace detail {

struct AdServer {
  explicit AdServer(HouseAdOptions o) : options(std::move(o)), rng(options.seed) {}

  struct Pending {
    double due;
    std::uint64_t order;
    std::function<void()> run;
  };

  // Runs `fn` in the first update at or after `delay` seconds from now.
  void deliver(float delay, std::function<void()> fn) {
    pending.push_back(Pending{now + static_cast<double>(delay), next_order++, std::move(fn)});
  }
  bool fills() {
    if (options.fill_rate >= 1.0f) return true;
    if (options.fill_rate <= 0.0f) return false;
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) < options.fill_rate;
  }

  HouseAdOptions options;
  std::mt19937_64 rng;
  double now = 0.0;
  std::uint64_t next_order = 0;
  std::vector<Pending> pending;
  bool initialized = false;
  std::vector<std::shared_ptr<BannerView>> banners;  // created and not destroyed
  std::shared_ptr<FullScreenAd> on_screen;           // the full-screen ad being shown
  double on_screen_since = 0.0;
};

}  // namespace detail
}  // namespace bb

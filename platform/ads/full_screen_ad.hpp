#pragma once
// What interstitial and app-open ads share: showing over the whole screen once, and the events
// of that showing. Events run in the frame after the call that caused them, on the frame's
// thread; handlers may be set before or right after show().
//
// A successful show raises, in order, on_presented, on_impression and on_paid, and later (a click
// on the ad or its time running out) on_dismissed. A show that cannot happen (not loaded, already
// shown, another full-screen ad on screen, or a presentation failure) raises on_failed_to_present.

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/ad_types.hpp"

namespace bb {

namespace detail {
struct AdServer;
}

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  enum class Format { interstitial, app_open };

  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  Format format() const { return format_; }
  const std::string& unit_id() const { return unit_id_; }

  void show();
  // Ends its use: it can no longer be shown.
  void destroy();

  std::function<void()> on_presented;
  std::function<void()> on_dismissed;
  std::function<void(const AdError&)> on_failed_to_present;
  std::function<void()> on_impression;
  std::function<void(const AdRevenue&)> on_paid;

 protected:
  FullScreenAd(std::weak_ptr<detail::AdServer> server, Format format, std::string unit_id);
  std::weak_ptr<detail::AdServer> server_;
  bool ready_ = false;  // holds an ad that has not been shown
  bool destroyed_ = false;

 private:
  void fail_to_present(detail::AdServer& server, std::string message);
  Format format_;
  std::string unit_id_;
};

}  // namespace bb

#pragma once
// A full-screen ad shown when the application opens or comes back from the background. Delivered
// already loaded by AdClient::load_app_open; shown once.

#include "platform/ads/full_screen_ad.hpp"

namespace bb {

class AppOpenAd : public FullScreenAd {
 public:
  AppOpenAd(std::weak_ptr<detail::AdServer> server, std::string unit_id, ScreenOrientation orientation)
      : FullScreenAd(std::move(server), Format::app_open, std::move(unit_id)), orientation_(orientation) {
    ready_ = true;
  }
  ScreenOrientation orientation() const { return orientation_; }

 private:
  ScreenOrientation orientation_;
};

}  // namespace bb

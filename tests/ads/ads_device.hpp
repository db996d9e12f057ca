#pragma once
// A device for the ad placement tests: a test device (tests/support/test_device.hpp) with a
// settings store, the UI and the real advertising subsystem (its house-ad stand-in with quick,
// configurable loads), stepped by fixed frames. Assets are the shipped ones unless a folder is
// given.

#include <string>

#include "platform/ads/ads_subsystem.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {

class AdsDevice : public TestDevice {
 public:
  explicit AdsDevice(HouseAdOptions ads = quick_house_ads(), std::string assets = BB_ASSETS_DIR)
      : TestDevice(options(std::move(ads), std::move(assets))) {}

 private:
  static DeviceOptions options(HouseAdOptions ads, std::string assets) {
    DeviceOptions o;
    o.assets = std::move(assets);
    o.store = true;
    o.ui = true;
    o.ads = std::move(ads);
    return o;
  }
};

}  // namespace bb::test

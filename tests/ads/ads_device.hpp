#pragma once
// A device for the ad placement tests: an engine with a settings store, the UI and the real
// advertising subsystem (its house-ad stand-in with quick, configurable loads), stepped by fixed
// frames. Assets are the shipped ones unless a folder is given.

#include <memory>
#include <string>

#include "platform/ads/ads_subsystem.hpp"
#include "platform/core/engine.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb::test {

inline HouseAdOptions quick_house_ads(float fill_rate = 1.0f, float load_latency = 0.1f) {
  HouseAdOptions o;
  o.fill_rate = fill_rate;
  o.load_latency = load_latency;
  o.init_latency = 0.05f;
  o.full_screen_seconds = 0.5f;
  return o;
}

class AdsDevice {
 public:
  static constexpr float dt = 1.0f / 60.0f;

  explicit AdsDevice(HouseAdOptions ads = quick_house_ads(), std::string assets = BB_ASSETS_DIR)
      : engine_(EngineOptions{std::move(assets), data_.str(), 1}) {
    store_ = &engine_.attach(std::make_unique<SettingsStore>(data_.path()));
    ui_ = &engine_.attach(std::make_unique<UiSystem>());
    ads_ = &engine_.attach(std::make_unique<AdsSubsystem>(std::move(ads)));
  }

  Engine& engine() { return engine_; }
  SettingsStore& store() { return *store_; }
  AdClient& ads() { return ads_->client(); }
  UiSystem& ui() { return *ui_; }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(dt);
  }
  // Steps frames until `seconds` of game time have passed since now.
  void run_for(double seconds) {
    const double end = engine_.clock().now + seconds - 1e-9;
    while (engine_.clock().now < end) engine_.frame(dt);
  }
  bool load(std::string_view scene) {
    if (!engine_.load_scene_now(scene)) return false;
    frames(1);
    return true;
  }

 private:
  TempDir data_;
  Engine engine_;
  SettingsStore* store_ = nullptr;
  UiSystem* ui_ = nullptr;
  AdsSubsystem* ads_ = nullptr;
};

}  // namespace bb::test

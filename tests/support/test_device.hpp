#pragma once
// A game device for one test, on the thread that makes it (engines are per thread): an engine on
// the project's assets or a folder of the test's own, a data folder (a fresh one unless given, so
// that a second device can find what a first one stored), and only the subsystems the test asks
// for, each in its slot of the game's own order (SubsystemSlot): settings store, physics (the
// assets' layers and collision matrix), network client, UI, advertising. Frames are stepped by a fixed time;
// frames_until also lets real time pass between them, for what comes over the network or from another thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ads/ad_client.hpp"
#include "platform/core/engine.hpp"
#include "platform/net/network_client.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
class AdsSubsystem;
class PhysicsWorld;
}  // namespace bb

namespace bb::test {

// House ads that load and show quickly, so that tests need little game time: `fill_rate` of the
// loads fill, each `load_latency` seconds after it was asked for; a full-screen ad closes after
// half a second.
inline HouseAdOptions quick_house_ads(float fill_rate = 1.0f, float load_latency = 0.1f) {
  HouseAdOptions o;
  o.fill_rate = fill_rate;
  o.load_latency = load_latency;
  o.init_latency = 0.05f;
  o.full_screen_seconds = 0.5f;
  return o;
}

struct DeviceOptions {
  std::string assets = BB_ASSETS_DIR;
  std::filesystem::path data_dir{};  // empty: a fresh folder of the device's own
  std::uint64_t seed = 1;
  bool store = false;
  bool physics = false;  // configured from the assets' physics.json
  std::optional<NetworkClientOptions> network{};
  bool ui = false;
  // The advertising subsystem with these house ads, shown through the UI.
  std::optional<HouseAdOptions> ads{};
  // Or only an advertising client, advanced after each frame, whose ads are never drawn.
  std::optional<HouseAdOptions> ad_client{};
};

class TestDevice {
 public:
  static constexpr float frame_dt = 1.0f / 60.0f;

  explicit TestDevice(DeviceOptions options = {});
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  Engine& engine() { return engine_; }
  Engine* operator->() { return &engine_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The subsystems asked for (asking for one that was not is a fault of the test).
  SettingsStore& store();
  PhysicsWorld& physics();
  NetworkClient& client();
  UiSystem& ui();
  AdClient& ads();

  void frame(float dt = frame_dt);
  void frames(int n, float dt = frame_dt);
  // Steps frames until `seconds` of game time have passed since now, however long that takes.
  void run_for(double seconds, float dt = frame_dt);
  // Steps frames, `pause` of real time apart, until `done` holds; fails after `timeout`.
  ::testing::AssertionResult frames_until(const std::function<bool()>& done,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                          std::chrono::microseconds pause = std::chrono::microseconds(300));
  // Loads the scene now and runs its first frame.
  bool load(std::string_view scene);

 private:
  std::optional<TempDir> own_data_;
  std::filesystem::path data_dir_;
  Engine engine_;
  std::unique_ptr<AdClient> ad_client_;
  SettingsStore* store_ = nullptr;
  PhysicsWorld* physics_ = nullptr;
  NetworkClient* client_ = nullptr;
  UiSystem* ui_ = nullptr;
  AdsSubsystem* ads_ = nullptr;
};

}  // namespace bb::test

#pragma once
// Devices for the lobby and match tests: the real room service on loopback, and game devices
// each with an engine, a settings store, a network client pointed at that service and an
// advertising client with quick loads. A device runs on the thread that made it; waits step its
// frames until a condition holds, with an explicit time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/ads/ad_client.hpp"
#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"
#include "platform/net/net.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/editor/asset_folder.hpp"
#include "tests/support/device_thread.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {

inline HouseAdOptions quick_ads(float fill_rate = 1.0f) {
  HouseAdOptions o;
  o.fill_rate = fill_rate;
  o.load_latency = 0.05f;
  o.full_screen_seconds = 0.5f;
  return o;
}

struct DeviceSetup {
  std::map<std::string, std::string, std::less<>> regions;  // region -> address
  HouseAdOptions ads = quick_ads();
  std::uint64_t seed = 1;
  std::uint32_t connect_timeout_ms = 2000;  // an unanswered attempt ends after 1 to 2 times this
};

class OnlineDevice {
 public:
  static constexpr float dt = 1.0f / 60.0f;

  OnlineDevice(const AssetFolder& folder, DeviceSetup setup)
      : engine_(EngineOptions{folder.assets().str(), data_.str(), setup.seed}), ads_(setup.ads) {
    store_ = &engine_.attach(std::make_unique<SettingsStore>(data_.path()));
    NetworkClientOptions net;
    net.regions = std::move(setup.regions);
    net.connect_timeout_ms = setup.connect_timeout_ms;
    client_ = &engine_.attach(std::make_unique<NetworkClient>(engine_, std::move(net)));
    engine_.attach(std::make_unique<UiSystem>());
  }

  Engine& engine() { return engine_; }
  SettingsStore& store() { return *store_; }
  NetworkClient& client() { return *client_; }
  AdClient& ads() { return ads_; }

  void frame() {
    engine_.frame(dt);
    ads_.update(engine_.clock().now);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Game time, however long the network takes.
  void run_for(double seconds) { frames(static_cast<int>(seconds / dt + 0.5)); }
  // Steps frames until `done` holds; false after `timeout` of wall time.
  ::testing::AssertionResult frames_until(const std::function<bool()>& done,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return wait_until(done, timeout, "the device's frames", [&] {
      frame();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    });
  }
  bool connect_and_wait(std::string_view region, std::string_view version = "test") {
    client_->connect(region, version);
    return frames_until([&] { return client_->in_lobby(); });
  }
  bool load(std::string_view scene) {
    if (!engine_.load_scene_now(scene)) return false;
    frame();
    return true;
  }

 private:
  TempDir data_;
  Engine engine_;
  AdClient ads_;
  SettingsStore* store_ = nullptr;
  NetworkClient* client_ = nullptr;
};

// A device on its own thread (tests/support/device_thread.hpp), its frames as quick as the
// machine allows.
struct OnlineDeviceThread : DeviceThread<OnlineDevice> {
  OnlineDeviceThread(const AssetFolder& folder, DeviceSetup setup)
      : DeviceThread<OnlineDevice>([&folder, setup] { return std::make_unique<OnlineDevice>(folder, setup); },
                                   std::chrono::microseconds(500)) {}
};

// The templates and scenes the lobby and match tests use: a robot with a part container, two
// part templates, a match scene with a template robot and the controller, and the lobby.
inline void write_game_assets(AssetFolder& folder) {
  folder.write("templates/Player.json", R"({"name": "Player", "tag": "Player", "children": [{"name": "box"}]})");
  folder.plain_template("Box");
  folder.plain_template("Jet");
  folder.write("templates/GameSetting.json",
               R"({"name": "GameSetting", "components": [{"type": "Scr_GameData", "netVersion": "test",
                   "itemBox": ["Box"], "itemJet": ["Jet"]}]})");
  // The template robot is turned a quarter turn, so that a child's world rotation (what the
  // controller uses) differs from its local one.
  folder.write("scenes/room_game.json", R"({"objects": [
    {"name": "car1", "rotation": 90, "children": [
      {"name": "Box", "position": [0, 1]},
      {"name": "Jet", "position": [0, -1], "rotation": 180}]},
    {"name": "Controller", "components": [{"type": "ConnectAndJoinRandom", "car1": "car1"}]}]})");
  folder.write("scenes/room_name.json", R"({"objects": [
    {"name": "Name", "components": [{"type": "TextInput"}]},
    {"name": "Status", "components": [{"type": "Text"}]},
    {"name": "Panel", "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
    {"name": "Region", "children": [{"name": "Caption", "components": [{"type": "Text"}]}],
     "components": [{"type": "Dropdown", "options": ["Europe", "United States", "Asia"],
                     "caption_text": "Region/Caption"}]},
    {"name": "Lobby", "components": [{"type": "Connect_Lobby", "inputName": "Name", "panel_connecting": "Panel",
      "text_connecting": "Panel/Text", "txt_status": "Status", "dropboxSV": "Region"}]}]})");
  folder.write("scenes/room_craft.json", R"({"objects": []})");
}

}  // namespace bb::test

#pragma once
// Devices for the lobby tests: game devices each with an engine, a settings store, a network
// client pointed at the real room service on loopback and an advertising client with quick loads.
// A device runs on the thread that made it, or on a thread of its own (OnlineDeviceThread).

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
#include "tests/support/asset_folder.hpp"
#include "tests/support/device_thread.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {

inline HouseAdOptions quick_ads(float fill_rate = 1.0f) { return quick_house_ads(fill_rate, 0.05f); }

struct DeviceSetup {
  std::map<std::string, std::string, std::less<>> regions;  // region -> address
  HouseAdOptions ads = quick_ads();
  std::uint64_t seed = 1;
  std::uint32_t connect_timeout_ms = 2000;  // an unanswered attempt ends after 1 to 2 times this
};

// A test device (tests/support/test_device.hpp) on the folder's assets with a settings store, a
// network client for the setup's regions, the UI and an advertising client.
class OnlineDevice : public TestDevice {
 public:
  OnlineDevice(const AssetFolder& folder, DeviceSetup setup) : TestDevice(options(folder, std::move(setup))) {}

  bool connect_and_wait(std::string_view region, std::string_view version = "test") {
    client().connect(region, version);
    return frames_until([&] { return client().in_lobby(); });
  }

 private:
  static DeviceOptions options(const AssetFolder& folder, DeviceSetup setup) {
    DeviceOptions o;
    o.assets = folder.assets().str();
    o.seed = setup.seed;
    o.store = true;
    o.network.emplace();
    o.network->regions = std::move(setup.regions);
    o.network->connect_timeout_ms = setup.connect_timeout_ms;
    o.ui = true;
    o.ad_client = setup.ads;
    return o;
  }
};

// A device on its own thread (tests/support/device_thread.hpp), its frames as quick as the
// machine allows.
struct OnlineDeviceThread : DeviceThread<OnlineDevice> {
  OnlineDeviceThread(const AssetFolder& folder, const DeviceSetup& setup)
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

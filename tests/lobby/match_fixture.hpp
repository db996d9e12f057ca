#pragma once
// A small world for the lobby and match tests: a robot template with a part container, two part
// templates, a match scene with a template robot and the controller, an empty lobby scene, a
// stand-in room service and an advertising client with quick loads.

#include <optional>

#include "platform/ads/ad_client.hpp"
#include "platform/core/core.hpp"
#include "tests/editor/asset_folder.hpp"
#include "tests/lobby/fake_net_link.hpp"

namespace bb::test {

inline void write_match_assets(AssetFolder& folder) {
  folder.write("templates/Player.json", R"({"name": "Player", "tag": "Player", "children": [{"name": "box"}]})");
  folder.plain_template("Box");
  folder.plain_template("Jet");
  // The template robot is turned a quarter turn, so that a child's world rotation (what the
  // controller uses) differs from its local one.
  folder.write("scenes/room_game.json", R"({"objects": [
    {"name": "car1", "rotation": 90, "children": [
      {"name": "Box", "position": [0, 1]},
      {"name": "Jet", "position": [0, -1], "rotation": 180}]},
    {"name": "Controller", "components": [{"type": "ConnectAndJoinRandom", "car1": "car1"}]}]})");
  folder.write("scenes/room_name.json", R"({"objects": [{"name": "LobbyMarker"}]})");
}

class MatchWorld {
 public:
  explicit MatchWorld(HouseAdOptions ad_options = quick_ads(), std::uint64_t seed = 1) {
    write_match_assets(folder);
    device.emplace(folder, seed);
    ads.emplace(ad_options);
  }
  static HouseAdOptions quick_ads() {
    HouseAdOptions o;
    o.load_latency = 0.05f;
    o.full_screen_seconds = 0.5f;
    return o;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      device->engine().frame(1.0f / 60.0f);
      ads->update(device->engine().clock().now);
    }
  }
  void run_for(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }
  SettingsStore& store() { return device->store(); }

  AssetFolder folder;
  std::optional<Device> device;
  std::optional<AdClient> ads;
  FakeNetLink net;
};

}  // namespace bb::test

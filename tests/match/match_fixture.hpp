#pragma once
// A match on this thread's device (a test device), with the project's templates, layers and
// collision matrix, physics, a settings store in a fresh folder, the UI and a network client in a
// room of the real room service on loopback. A second device ("rival", on its own thread with its own engine and
// store) joins the same room when a test asks for it, so robots and parts can be made by the
// other owner and seen arriving here.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "match/ui_player.hpp"
#include "platform/audio/audio_subsystem.hpp"
#include "platform/core/core.hpp"
#include "platform/net/net.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/asset_folder.hpp"
#include "tests/support/net/net_fixture.hpp"
#include "tests/support/test_device.hpp"

namespace boxbots::test {

using namespace std::chrono_literals;

// The project's templates and layers, with scenes of the test's own.
class TestAssets : public bb::test::AssetFolder {
 public:
  TestAssets() : AssetFolder(ProjectContent{}) {
    // The match scene: camera follower on the main camera, the HUD with its texts and the
    // on-screen joysticks on a canvas, and the projectile holder.
    scene("room_game", R"([
      {"name": "cam", "tag": "MainCamera", "position": [0, 0, -10],
       "components": [{"type": "Camera", "size": 10}, {"type": "FollowTarget"}]},
      {"name": "hud", "components": [{"type": "Canvas"}, {"type": "UiRect"},
         {"type": "UI_Player", "panel_end": "hud/end", "txt_score": "hud/score",
          "txt_box": "hud/box", "txt_ping": "hud/ping", "obj_Rebox": "hud/rebox",
          "txt_notice": "hud/notice", "txt_end": "hud/end/account"}],
       "children": [{"name": "end", "active": false, "components": [{"type": "UiRect"}],
                     "children": [{"name": "account", "components": [{"type": "UiRect"}, {"type": "Text"}]}]},
                    {"name": "notice", "components": [{"type": "UiRect"}, {"type": "Text"}]},
                    {"name": "score", "components": [{"type": "UiRect"}, {"type": "Text"}]},
                    {"name": "box", "components": [{"type": "UiRect"}, {"type": "Text"}]},
                    {"name": "ping", "components": [{"type": "UiRect"}, {"type": "Text"}]},
                    {"name": "rebox", "components": [{"type": "UiRect"}],
                     "children": [{"name": "caption", "components": [{"type": "UiRect"}, {"type": "Text", "text": "REBUILD"}]}]},
                    {"name": "controls", "tag": "UICOntrol", "components": [{"type": "UiRect",
                       "anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]}],
                     "children": [
                       {"name": "Move", "components": [{"type": "UiRect", "size": [200, 200], "offset": [-400, 0]},
                                                       {"type": "OnScreenJoystick", "name": "Move"}]},
                       {"name": "Atk", "components": [{"type": "UiRect", "size": [200, 200], "offset": [400, 0]},
                                                      {"type": "OnScreenJoystick", "name": "Atk"}]}]}]},
      {"name": "AmmMap", "tag": "AmmMap"}])");
    scene("room_craft", R"([{"name": "cam", "components": [{"type": "Camera"}, {"type": "FollowTarget"}]}])");
    scene("plain", R"([{"name": "cam", "tag": "MainCamera", "position": [0, 0, -10],
       "components": [{"type": "Camera", "size": 10}]}])");
  }
};

// Attaches audio on SDL's silent driver to the thread's engine: effects and loops play and are
// counted, and nothing is heard.
inline bb::AudioSubsystem& attach_silent_audio(bb::Engine& engine) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto& audio = engine.attach(std::make_unique<bb::AudioSubsystem>(nullptr));
  unsetenv("SDL_AUDIODRIVER");
  return audio;
}

struct MatchFixture : ::testing::Test {
  TestAssets assets;
  bb::test::LoopbackService service;
  bb::test::TestDevice engine{
      {.assets = assets.str(), .store = true, .physics = true, .network = bb::NetworkClientOptions{}, .ui = true}};
  bb::NetworkClient* net = &engine.client();
  bb::LogCapture log;
  std::unique_ptr<bb::test::ClientThread> rival_device;

  MatchFixture() { net->set_nickname("me"); }

  // Steps this device's frames (real time passes between them, for the network) until `done`.
  ::testing::AssertionResult pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return engine.frames_until(done, timeout, 1ms);
  }

  // This device connects and creates the room (so it is the master).
  void SetUp() override { ASSERT_TRUE(enter_room(/*create=*/true)); }

  bool enter_room(bool create) {
    net->connect_to_address(service.address(), "1");
    if (!pump_until([&] { return net->in_lobby(); })) return false;
    if (create)
      net->create_room(bb::RoomOptions{"", 15, true, true});
    else
      net->join_random_room();
    return pump_until([&] { return net->in_room(); });
  }

  // The other device, in this device's room; made on first use.
  bb::test::ClientThread& rival() {
    if (!rival_device) {
      rival_device = std::make_unique<bb::test::ClientThread>(
          bb::test::DeviceOptions{.assets = assets.str(), .store = true, .physics = true});
      rival_device->run([](bb::test::Device& d) { d.client.set_nickname("rival"); });
      EXPECT_TRUE(rival_device->enter_lobby(service.address(), "1"));
      EXPECT_TRUE(rival_device->enter_room());
      EXPECT_TRUE(pump_until([&] { return net->players().size() == 2; }));
    }
    return *rival_device;
  }

  // Steps this device's frames until `done` holds on the rival's thread.
  bool rival_until(const std::function<bool(bb::test::Device&)>& done, std::chrono::milliseconds timeout = 10s) {
    return pump_until([&] { return rival().run([&](bb::test::Device& d) { return done(d); }); }, timeout);
  }
  // Whether the rival holds (or, with present false, no longer holds) the view with that id.
  bool rival_has(std::int32_t id, bool present = true) {
    return rival_until([&](bb::test::Device&) { return (bb::NetworkView::find(id) != nullptr) == present; });
  }

  // The test's match scene (camera follower and HUD), its editor scene or a plain one.
  void in_scene(const char* name) { ASSERT_TRUE(engine->load_scene_now(name)); }

  static std::int32_t view_id(const bb::SceneObject& o) {
    const auto* v = o.get_component<bb::NetworkView>();
    return v ? v->view_id() : 0;
  }
  // Waits here for the object the rival made with that view id.
  bb::SceneObject& arrived(std::int32_t id) {
    EXPECT_NE(id, 0);
    EXPECT_TRUE(pump_until([&] { return bb::NetworkView::find(id) != nullptr; })) << "view " << id;
    bb::NetworkView* v = bb::NetworkView::find(id);
    if (!v) throw std::runtime_error("object did not arrive");
    return v->object();
  }
  // The rival makes a networked object; returns its view id.
  std::int32_t rival_makes(std::string templ, bb::Vec3 at, bb::Quat rotation, bb::ValueList data) {
    return rival().run([&](bb::test::Device& d) {
      bb::SceneObject* o = d.client.instantiate(templ, at, rotation, 0, data);
      return o ? view_id(*o) : 0;
    });
  }

  bb::SceneObject& robot(const char* templ = "Player", bb::Vec3 at = {0, 0, 0}, bool remote = false,
                         bb::ValueList data = {}) {
    if (remote) return arrived(rival_makes(templ, at, bb::identity_rotation(), std::move(data)));
    bb::SceneObject* o = net->instantiate(templ, at, bb::identity_rotation(), 0, data);
    if (!o) throw std::runtime_error("robot not made");
    return *o;
  }
  // For tests of what happens to a robot rather than of how a bot plays: takes a bot's own design
  // off and stops its driver (no waypoints, no sensing). On the bot's owning device, once the bot
  // has been set up (its design built).
  static void stop_bot_driver(bb::SceneObject& bot, bb::NetworkClient& client) {
    Player_Control& c = control(bot);
    c.cancel_invoke("getSensor");
    c.cancel_invoke("getMove");
    c.player_atk = false;
    const std::vector<bb::Transform*> design = c.box->children();
    for (bb::Transform* p : design) client.destroy(p->object());
  }
  // Then, once the parts' bonuses have settled: leaves it no speed or turn, back at `at`, unturned.
  static void park_bot(bb::SceneObject& bot, bb::Vec3 at) {
    Player_Control& c = control(bot);
    c.player_speed = -c.player_Addspeed;
    c.player_rotate = -c.player_Addrotate;
    bot.transform().set_position_and_rotation(at, bb::identity_rotation());
  }
  // A local bot of the shipped "AI01" that stands where it is put, with only its core.
  bb::SceneObject& still_bot(bb::Vec3 at, std::string name) {
    bb::SceneObject& b = robot("AI01", at, false, {bb::Value{std::move(name)}});
    engine.frames(1);
    stop_bot_driver(b, *net);
    engine.frames(1);
    park_bot(b, at);
    return b;
  }
  // The same for a bot of the rival's, by its view id.
  void still_rival_bot(std::int32_t id, bb::Vec3 at) {
    const auto bot = [id] { return &bb::NetworkView::find(id)->object(); };
    EXPECT_TRUE(rival().wait_until([&](bb::test::Device&) { return control(*bot()).box->child_count() > 0; }));
    rival().run([&](bb::test::Device& d) { stop_bot_driver(*bot(), d.client); });
    EXPECT_TRUE(rival().wait_until([&](bb::test::Device&) { return control(*bot()).box->child_count() == 0; }));
    rival().run([&](bb::test::Device&) { park_bot(*bot(), at); });
  }
  // A part at its place inside the robot's container, z angle in degrees; made by the robot's
  // owner.
  bb::SceneObject& part(bb::SceneObject& robot, const char* templ, bb::Vec2 at, float z = 0.0f) {
    const bb::ValueList data{view_id(robot)};
    const bb::Vec3 p{at.x, at.y, 0.0f};
    if (!control(robot).is_mine()) return arrived(rival_makes(templ, p, bb::quat_from_z(z), data));
    bb::SceneObject* o = net->instantiate(templ, p, bb::quat_from_z(z), 0, data);
    if (!o) throw std::runtime_error("part not made");
    return *o;
  }
  static Player_Control& control(bb::SceneObject& o) { return *o.get_component<Player_Control>(); }
  static ScrBox& box_of(bb::SceneObject& o) { return *o.get_component<ScrBox>(); }
  static bool alive(const bb::Ref<bb::SceneObject>& o) { return o && !o->destroy_pending(); }
};

// The match fixture in the shipped match scene (the HUD, the scoreboard and the arena as players
// get them).
struct ShippedMatchScene : MatchFixture {
  ShippedMatchScene() {
    std::filesystem::copy_file(std::filesystem::path(BB_ASSETS_DIR) / "scenes/room_game.json",
                               assets.path() / "scenes/room_game.json",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    MatchFixture::SetUp();
    in_scene("room_game");
  }
};

// A child of the match HUD by its path under the HUD, inactive ones included.
inline bb::SceneObject& hud_child(const char* name) { return UI_Player::In()->transform().find(name)->object(); }

}  // namespace boxbots::test

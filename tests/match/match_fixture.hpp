#pragma once
// A match on one device with the project's templates: robots and parts made through a room link
// that can also make objects as if another device owned them, and a platform link that records
// what the match asks of controls.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "match/net_link.hpp"
#include "match/platform_link.hpp"
#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/core/core.hpp"
#include "tests/support/test_engine.hpp"

namespace boxbots::test {

// This device's objects, plus objects "received" from another device (owner "rival").
class TwoSidedNet : public OfflineNetLink {
 public:
  TwoSidedNet() : OfflineNetLink("me") {}
  bool master = true;
  std::vector<std::string> closed_owners;

  bb::SceneObject* instantiate_remote(std::string_view path, bb::Vec3 p, bb::Quat r, bb::ValueList data) {
    bb::SceneObject* o = make(path, p, r, std::move(data));
    if (!o) return nullptr;
    remote_.insert(o->id());
    announce_created(*o);
    return o;
  }
  bool is_mine(const bb::SceneObject& o) const override {
    return OfflineNetLink::is_mine(o) && !remote_.count(o.id());
  }
  std::string owner_nickname(const bb::SceneObject& o) const override {
    if (!is_networked(o)) return {};
    return remote_.count(o.id()) ? "rival" : "me";
  }
  bool is_master_client() const override { return master; }
  void close_connection_of_owner(const bb::SceneObject& o) override { closed_owners.push_back(owner_nickname(o)); }
  void destroy(bb::SceneObject& o) override {
    if (is_mine(o)) OfflineNetLink::destroy(o);
  }

 private:
  std::set<std::uint64_t> remote_;
};

class RecordingLink : public PlatformLink {
 public:
  std::unordered_map<std::string, StickState> sticks;
  bb::Vec3 pointer{0.0f};
  std::vector<std::string> sprite_copies;  // names of the objects whose sprite debris took
  std::vector<bb::Vec2> velocities;
  std::vector<bb::Vec4> viewports;
  bb::Vec2 screen{1920.0f, 1080.0f};

  StickState joystick(std::string_view name) override {
    auto it = sticks.find(std::string(name));
    return it == sticks.end() ? StickState{} : it->second;
  }
  bb::Vec3 pointer_world_point() override { return pointer; }
  void copy_sprite(const bb::SceneObject& from, bb::SceneObject&) override { sprite_copies.push_back(from.name()); }
  void set_velocity(bb::SceneObject&, bb::Vec2 v) override { velocities.push_back(v); }
  bb::Vec2 screen_size() const override { return screen; }
  void set_viewport(bb::SceneObject&, bb::Vec4 r) override { viewports.push_back(r); }
};

// The project's templates and layers, with scenes of the test's own.
class TestAssets {
 public:
  TestAssets() {
    namespace fs = std::filesystem;
    const fs::path src = BB_ASSETS_DIR;
    fs::create_directories(dir.path() / "scenes");
    fs::create_symlink(src / "templates", dir.path() / "templates");
    fs::copy_file(src / "layers.json", dir.path() / "layers.json");
    scene("room_game", R"([
      {"name": "cam", "position": [0, 0, -10], "components": [{"type": "FollowTarget"}]},
      {"name": "hud", "components": [{"type": "UI_Player", "panel_end": "hud/end", "txt_score": "hud/score",
         "txt_box": "hud/box", "txt_ping": "hud/ping", "obj_Rebox": "hud/rebox"}],
       "children": [{"name": "end", "active": false}, {"name": "score"}, {"name": "box"}, {"name": "ping"},
                    {"name": "rebox"}, {"name": "controls", "tag": "UICOntrol"}]}])");
    scene("room_craft", R"([{"name": "cam", "components": [{"type": "FollowTarget"}]}])");
  }
  void scene(const std::string& name, const std::string& objects) {
    std::ofstream(dir.path() / "scenes" / (name + ".json")) << "{\"objects\": " << objects << "}";
  }
  bb::test::TempDir dir;
};

struct MatchFixture : ::testing::Test {
  TestAssets assets;
  bb::test::TestEngine engine{assets.dir.str()};
  TwoSidedNet net;
  RecordingLink link;
  bb::LogCapture log;

  MatchFixture() {
    NetLink::install(&net);
    PlatformLink::install(&link);
  }
  ~MatchFixture() override {
    NetLink::install(nullptr);
    PlatformLink::install(nullptr);
  }

  // The test's match scene (camera follower and HUD) or its editor scene.
  void in_scene(const char* name) { ASSERT_TRUE(engine->load_scene_now(name)); }

  bb::SceneObject& robot(const char* templ = "Player", bb::Vec3 at = {0, 0, 0}, bool remote = false) {
    bb::SceneObject* o = remote ? net.instantiate_remote(templ, at, bb::identity_rotation(), {})
                                : net.instantiate(templ, at, bb::identity_rotation(), 0, {});
    EXPECT_NE(o, nullptr);
    return *o;
  }
  // A part at its place inside the robot's container, z angle in degrees.
  bb::SceneObject& part(bb::SceneObject& robot, const char* templ, bb::Vec2 at, float z = 0.0f) {
    const bb::ValueList data{net.view_id(robot)};
    const bb::Vec3 p{at.x, at.y, 0.0f};
    bb::SceneObject* o = net.is_mine(robot) ? net.instantiate(templ, p, bb::quat_from_z(z), 0, data)
                                            : net.instantiate_remote(templ, p, bb::quat_from_z(z), data);
    EXPECT_NE(o, nullptr);
    return *o;
  }
  static Player_Control& control(bb::SceneObject& o) { return *o.get_component<Player_Control>(); }
  static ScrBox& box_of(bb::SceneObject& o) { return *o.get_component<ScrBox>(); }
  static std::vector<std::string> part_names(bb::SceneObject& robot) {
    std::vector<std::string> out;
    for (bb::Transform* c : control(robot).box->children())
      if (!c->object().destroy_pending()) out.push_back(c->object().name());
    return out;
  }
};

}  // namespace boxbots::test

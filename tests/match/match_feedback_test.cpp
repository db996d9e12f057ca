// What the player sees of their robot in the shipped match scene: the arena's walls stop it, its
// name stays above it however it turns, its own minimap dot stands out, and an idle robot is
// warned before the idle rule applies.

#include <SDL2/SDL.h>

#include <filesystem>

#include "match/idle_warning.hpp"
#include "match/name_label.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"

namespace boxbots::test {
namespace {

struct ShippedMatch : MatchFixture, MatchInput {
  ShippedMatch() {
    std::filesystem::copy_file(std::filesystem::path(BB_ASSETS_DIR) / "scenes/room_game.json",
                               assets.dir.path() / "scenes/room_game.json",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    MatchFixture::SetUp();
    in_scene("room_game");
  }
  static bb::SpriteRenderer& dot(bb::SceneObject& robot) {
    for (bb::Transform* c : robot.transform().children())
      if (c->object().name() == "marker") return *c->object().get_component<bb::SpriteRenderer>();
    throw std::runtime_error("no minimap marker");
  }
};

TEST_F(ShippedMatch, TheArenaWallsStopARobotDrivingIntoThem) {
  struct Case {
    const char* wall;
    bb::Vec3 start;
    float heading;
  };
  for (const Case& c : {Case{"north", {10, 68, 0}, 90}, Case{"east", {68, -20, 0}, 0},
                        Case{"south", {0, -68, 0}, 270}, Case{"west", {-68, 30, 0}, 180}}) {
    SCOPED_TRACE(c.wall);
    bb::SceneObject& r = robot("Player", c.start);
    part(r, "box1", {1, 0});  // a block ahead of the core, the first thing to reach the wall
    r.transform().set_rotation(bb::quat_from_z(c.heading));
    control(r).player_speed = 8.0f;
    engine.frames(2);
    key(SDLK_w, true);
    engine.run_for(3.0);
    key(SDLK_w, false);
    engine.frames(2);
    const bb::Vec3 p = r.transform().position();
    const float reach = std::max(std::abs(p.x), std::abs(p.y));
    // The block's far edge is 1.5 units ahead of the core: it stops at the wall's face (75).
    EXPECT_LE(reach + 1.5f, 75.1f) << "the robot's block drove into the wall";
    EXPECT_GT(reach + 1.5f, 74.0f) << "the robot did not reach the wall";
    bb::destroy(r);
    engine.frames(1);
  }
}

TEST_F(ShippedMatch, TheNameStaysAboveItsRobotWhicheverWayItTurns) {
  bb::SceneObject& r = robot("Player", {5, -3, 0});
  // A long arm: turned upwards it reaches three blocks above the core.
  part(r, "box1", {1, 0});
  part(r, "box1", {2, 0});
  part(r, "box1", {3, 0});
  engine.frames(1);
  const auto* label = control(r).txt_name->get_component<NameLabel>();
  ASSERT_NE(label, nullptr);
  for (float heading : {0.0f, 45.0f, 90.0f, 130.0f, 270.0f}) {
    r.transform().set_rotation(bb::quat_from_z(heading));
    engine.frames(1);
    const bb::Vec3 at = label->world_point();
    const bb::Vec3 core = r.transform().position();  // the turned arm may have been pushed about
    EXPECT_NEAR(at.x, core.x, 1e-4f) << heading;
    EXPECT_GT(at.y, core.y + 1.0f) << heading;
    // Clear of every block: the arm's tip reaches 3 sin(heading) above the core, and a turned
    // block's corner up to 0.71 above its centre.
    const float tip = core.y + std::max(0.0f, 3.0f * std::sin(heading * bb::deg_to_rad));
    EXPECT_GT(at.y, tip + 0.71f) << heading << ": the name is drawn over the robot's blocks";
  }
}

TEST_F(ShippedMatch, ThePlayersOwnMinimapDotStandsOut) {
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  bb::SceneObject& other = robot("Player", {10, 0, 0}, /*remote=*/true);
  bb::SceneObject& bot = robot("AI01", {-10, 0, 0}, false, {bb::Value{"vobu123"}});
  engine.frames(2);
  EXPECT_NE(dot(mine).color(), dot(other).color());
  EXPECT_NE(dot(mine).color(), dot(bot).color());
  EXPECT_GT(dot(mine).size().x, dot(other).size().x);
  EXPECT_GT(dot(mine).sorting_order(), dot(other).sorting_order()) << "drawn over the others";
}

TEST_F(ShippedMatch, AnIdleRobotIsWarnedBeforeTheIdleCheckAndNotOnceItMoves) {
  // The first check (30 s after the robot starts) finds the aim moved from the template's 0 and
  // remembers where the robot is; the second (at 60 s) would find it idle.
  bb::SceneObject& r = robot("Player", {0, 0, 0});
  engine.frames(1);  // set-up starts the robot's timers
  control(r).cancel_invoke("setScore");  // no bots: they would push or shoot the idle robot
  auto* warning = bb::find_object("HUD")->get_component<IdleWarning>();
  ASSERT_NE(warning, nullptr);
  engine.run_for(20.5);
  EXPECT_EQ(warning->warning(), "") << "the aim changed since the robot started";
  engine.run_for(29.0);
  EXPECT_EQ(warning->warning(), "");
  EXPECT_FALSE(warning->txt_warning->active_self());
  engine.run_for(1.0);
  EXPECT_EQ(warning->warning(), "Move or you will be returned to the lobby in 10 s");
  EXPECT_TRUE(warning->txt_warning->active_self());
  engine.run_for(5.0);
  EXPECT_EQ(warning->warning(), "Move or you will be returned to the lobby in 5 s");

  key(SDLK_w, true);
  engine.frames(3);
  key(SDLK_w, false);
  engine.frames(1);
  EXPECT_EQ(warning->warning(), "");
  EXPECT_FALSE(warning->txt_warning->active_self());
  EXPECT_TRUE(net->in_room()) << "moving in time keeps the player in the match";
  (void)r;
}

TEST_F(ShippedMatch, AnIdleMasterThatRemovesItselfLeavesWordForTheLobby) {
  ASSERT_TRUE(net->is_master());
  bb::SceneObject& r = robot("Player", {0, 0, 0});
  engine.frames(1);
  control(r).cancel_invoke("setScore");  // no bots: they would push or shoot the idle robot
  engine.run_for(59.0);
  EXPECT_TRUE(net->is_connected());
  EXPECT_FALSE(bb::settings().has_key(IdleWarning::returned_for_idle_key));
  // The second check finds the robot idle; the master (this device) ends its own connection.
  ASSERT_TRUE(pump_until([&] { return !net->is_connected() && net->state() == bb::ConnectionState::disconnected; }));
  EXPECT_EQ(bb::settings().get_int(IdleWarning::returned_for_idle_key), 1);
}

TEST_F(ShippedMatch, LeavingByChoiceLeavesNoWordOfTheIdleRule) {
  bb::SceneObject& r = robot("Player", {0, 0, 0});
  engine.frames(1);
  control(r).cancel_invoke("setScore");  // no bots: they would push or shoot the idle robot
  engine.run_for(59.0);
  // Moving just before the check: not idle, then the player leaves.
  key(SDLK_w, true);
  engine.frames(3);
  key(SDLK_w, false);
  engine.run_for(2.0);
  net->leave_room();
  ASSERT_TRUE(pump_until([&] { return !net->in_room(); }));
  EXPECT_FALSE(bb::settings().has_key(IdleWarning::returned_for_idle_key));
  (void)r;
}

}  // namespace
}  // namespace boxbots::test

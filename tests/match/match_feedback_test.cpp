// What the player sees of their robot in the shipped match scene: the arena's walls stop it, its
// name stays above it however it turns, its own minimap dot stands out, fire from out of view is
// marked on the edge of the view, a shot that lands is marked for its shooter, and an idle robot
// is warned before the idle rule applies.

#include <SDL2/SDL.h>

#include <filesystem>

#include "design/settings_keys.hpp"
#include "match/first_match_hint.hpp"
#include "match/hit_marker.hpp"
#include "match/idle_warning.hpp"
#include "match/name_label.hpp"
#include "match/threat_indicator.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"

namespace boxbots::test {
namespace {

struct ShippedMatch : ShippedMatchScene, MatchInput {
  // Waits until every shot in the arena has ended (flown out or struck something).
  bool shots_over() {
    return pump_until([] { return bb::find_all_with_tag("Amm").empty(); }, 10s);
  }
  // The rival's bot fires (or stops firing) along `degrees`.
  void rival_fires(std::int32_t id, bool on, std::int32_t degrees) {
    rival().run([&](bb::test::Device&) {
      Player_Control& c = control(bb::NetworkView::find(id)->object());
      c.angel_move = degrees;
      c.player_atk = on;
    });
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
  for (const Case& c : {Case{"north", {10, 68, 0}, 90}, Case{"east", {68, -20, 0}, 0}, Case{"south", {0, -68, 0}, 270},
                        Case{"west", {-68, 30, 0}, 180}}) {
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

TEST_F(ShippedMatch, FireFromOutOfViewIsMarkedOnTheViewsEdgeTowardsTheShooterForTwoSeconds) {
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  engine.frames(1);
  control(mine).cancel_invoke("setScore");  // no bots of this device's own
  control(mine).cancel_invoke("setafk");    // the waits below run game time fast
  ThreatIndicator& threats = *ThreatIndicator::In();
  const bb::Vec2 screen = bb::screen_size();
  // The view reaches 14 units above and below the robot and about 25 to each side (16:9).
  struct Case {
    const char* where;
    bb::Vec3 shooter;
    bb::Vec2 gun;      // the gun's place on the shooter, towards this robot
    std::int32_t aim;  // the shooter's aim, at this robot
    bool marked;
    float degrees;  // where the marker points (counter-clockwise from screen right)
  };
  for (const Case& c : {Case{"above, out of view", {0, 22, 0}, {0, -1}, -90, true, 90.0f},
                        Case{"right, out of view", {30, 0, 0}, {-1, 0}, 180, true, 0.0f},
                        Case{"in view", {0, 8, 0}, {0, -1}, -90, false, 0.0f}}) {
    SCOPED_TRACE(c.where);
    box_of(mine).hp = 30.0f;  // the core survives every case
    // A bot of the other device's, parked, with one gun.
    const std::int32_t id = rival_makes("AI01", c.shooter, bb::identity_rotation(), {bb::Value{"vobu777"}});
    bb::SceneObject& theirs = arrived(id);
    still_rival_bot(id, c.shooter);
    part(theirs, "gun1", c.gun);
    rival_fires(id, true, c.aim);
    // The moment of the last hit, read off the robot's hit points as the frames go.
    const auto robot_hp = [&] {
      float sum = 0.0f;
      for (const ScrBox* b : mine.get_components_in_children<ScrBox>()) sum += b->hp;
      return sum;
    };
    float hp_seen = robot_hp();
    double last_hit = -1.0;
    const auto watch_hits = [&] {
      if (const float hp = robot_hp(); hp < hp_seen) {
        hp_seen = hp;
        last_hit = bb::time().now;
      }
    };
    ASSERT_TRUE(pump_until(
        [&] {
          watch_hits();
          return last_hit >= 0.0;
        },
        10s))
        << "never hit";
    rival_fires(id, false, c.aim);
    ASSERT_TRUE(pump_until(
        [&] {
          watch_hits();
          return bb::find_all_with_tag("Amm").empty();
        },
        10s));
    engine.frames(1);
    if (!c.marked) {
      EXPECT_TRUE(threats.markers().empty()) << "a shooter in view needs no marker";
    } else {
      ASSERT_EQ(threats.markers().size(), 1u);
      const ThreatIndicator::Marker& m = threats.markers().front();
      EXPECT_EQ(m.from.get(), &theirs);
      EXPECT_NEAR(m.degrees, c.degrees, 3.0f) << "it points at the shooter";
      // On the view's edge, on the line from the centre towards the shooter.
      const bb::Vec2 from_centre = m.at - screen * 0.5f;
      const float out = std::max(std::abs(from_centre.x) / (screen.x * 0.5f),
                                 std::abs(from_centre.y) / (screen.y * 0.5f));
      EXPECT_GT(out, 0.8f) << m.at.x << "," << m.at.y;
      EXPECT_NEAR(std::atan2(-from_centre.y, from_centre.x) * bb::rad_to_deg, c.degrees, 5.0f);
      // It stays for 2 s after the last hit, then goes.
      engine.run_for(last_hit + 1.9 - bb::time().now);
      EXPECT_EQ(threats.markers().size(), 1u) << "gone before 2 s";
      engine.run_for(0.2);
      EXPECT_TRUE(threats.markers().empty()) << "still shown after 2 s";
    }
    EXPECT_TRUE(HitMarker::In()->marks().empty()) << "another robot's shots are not the player's hits";
    rival().run([&](bb::test::Device& d) { d.client.destroy(bb::NetworkView::find(id)->object()); });
    ASSERT_TRUE(pump_until([&] { return bb::NetworkView::find(id) == nullptr; }));
  }
}

TEST_F(ShippedMatch, TheShooterSeesItsShotsLandAndKnockABlockOff) {
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  part(mine, "gun1", {1, 0});
  engine.frames(1);
  control(mine).cancel_invoke("setScore");
  control(mine).cancel_invoke("setafk");
  // The rival's robot, 8 units to the right, with a block facing this one.
  bb::SceneObject& theirs = robot("Player", {8, 0, 0}, /*remote=*/true);
  bb::SceneObject& shield = part(theirs, "box1", {-1, 0});
  engine.run_for(0.5);  // the turret eases round to the aim
  HitMarker& marks = *HitMarker::In();
  ASSERT_TRUE(marks.marks().empty());
  point_at(shield.transform().position());
  key(SDLK_LCTRL, true);
  ASSERT_TRUE(pump_until([&] { return !marks.marks().empty(); }, 5s)) << "no mark for a shot that landed";
  const HitMarker::Mark first = marks.marks().front();
  EXPECT_NEAR(first.where.x, 7.0f, 0.01f);
  EXPECT_NEAR(first.where.y, 0.0f, 0.01f);
  EXPECT_FALSE(first.destroyed);
  // The block has 10 hit points and each shot takes 3: the fourth hit knocks it off.
  ASSERT_TRUE(pump_until(
      [&] {
        return std::any_of(marks.marks().begin(), marks.marks().end(),
                           [](const HitMarker::Mark& m) { return m.destroyed; });
      },
      10s));
  key(SDLK_LCTRL, false);
  EXPECT_TRUE(ThreatIndicator::In()->markers().empty()) << "the player's own shots are no threat";
  // Each mark is brief.
  ASSERT_TRUE(shots_over());
  engine.run_for(0.35);
  EXPECT_TRUE(marks.marks().empty());
}

TEST_F(ShippedMatch, TheEndPanelSumsUpTheLifeAndPlayAgainJoinsANewMatchAtOnce) {
  bb::settings().set_int("ads", 1);  // no interstitial on this exit
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  part(mine, "gun1", {1, 0});
  engine.frames(1);
  control(mine).cancel_invoke("setScore");
  control(mine).cancel_invoke("setafk");
  // A bot of this device's to destroy, and another that then destroys this robot.
  bb::SceneObject& prey = still_bot({6, 0, 0}, "vobu101");
  box_of(prey).hp = 3.0f;  // one shot
  bb::SceneObject& hunter = still_bot({-6, 0, 0}, "vobu202");
  part(hunter, "gun1", {1, 0});
  engine.run_for(0.5);  // the turret eases round to the aim
  point_at(prey.transform().position());
  key(SDLK_LCTRL, true);
  ASSERT_TRUE(pump_until([&] { return control(mine).kills == 1; }, 5s));
  key(SDLK_LCTRL, false);
  EXPECT_EQ(bb::settings().get_int("pointmax"), 1) << "the first kill earns a point";
  box_of(mine).hp = 3.0f;
  control(hunter).angel_move = 0;
  control(hunter).player_atk = true;
  ASSERT_TRUE(pump_until([&] { return !UI_Player::In()->player; }, 5s)) << "not destroyed";
  control(hunter).player_atk = false;
  engine.run_for(2.1);

  ASSERT_TRUE(hud_child("panel_end").active_self());
  const std::string account = hud_child("panel_end/box/account").get_component<bb::Text>()->text;
  EXPECT_EQ(account.substr(0, account.find(" · ")), "Destroyed by vobu202\n1 kill") << account;
  EXPECT_NE(account.find(" · 0 items · 0:0"), std::string::npos) << account;
  EXPECT_NE(account.find("\nBlocks shot off 0 · cut off 0 · lost with the core 1"), std::string::npos) << account;
  EXPECT_EQ(hud_child("panel_end/box/budget").get_component<bb::Text>()->text, "+1 build budget: 121");

  const bb::Ref<UI_Player> old_hud(UI_Player::In());  // weakly: the new HUD may take its address
  hud_child("panel_end/box/again").get_component<bb::Button>()->press();
  ASSERT_TRUE(pump_until([&] { return UI_Player::In() && !old_hud; }, 5s)) << "no new match";
  EXPECT_EQ(bb::scene_name(), "room_game");
  EXPECT_FALSE(hud_child("panel_end").active_self());
  ASSERT_TRUE(pump_until([&] { return net->in_room() && UI_Player::In()->player; }, 5s));
  EXPECT_EQ(bb::settings().get_int("pointmax"), 2) << "leaving the room earns its point too";
}

TEST_F(ShippedMatch, TheFirstMatchAloneSaysHowToPlayWithTheKeysAsBound) {
  input.bindings().set("rebuild", bb::Key::g);
  auto& hint = *bb::find_object("HUD")->get_component<FirstMatchHint>();
  engine.frames(2);
  EXPECT_FALSE(hud_child("first_hint").active_self()) << "shown before the robot is in the arena";
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  engine.frames(2);
  ASSERT_TRUE(hud_child("first_hint").active_self());
  const std::string lines = hud_child("first_hint/lines").get_component<bb::Text>()->text;
  for (const char* said : {"Drive: W forward, A and D turn", "Aim: mouse", "Fire: left button or Left Ctrl",
                           "G: rebuild lost blocks for 20 box points", "linked sides", "cut off from the core"})
    EXPECT_NE(lines.find(said), std::string::npos) << said << " in: " << lines;
  EXPECT_FALSE(hud_child("hint_move").active_self()) << "no sticks to point at on a desktop";
  EXPECT_EQ(bb::settings().get_int(settings_keys::first_match_hint_shown), 1);
  hud_child("first_hint/got_it").get_component<bb::Button>()->press();
  EXPECT_FALSE(hud_child("first_hint").active_self());
  EXPECT_FALSE(hint.showing());
  bb::destroy(mine);

  // The next match says nothing; a first match with touch controls points at the sticks.
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "first match on a phone" : "second match");
    if (first) {
      bb::settings().delete_key(settings_keys::first_match_hint_shown);
      bb::override_running_platform(bb::RuntimePlatform::android);
    }
    in_scene("room_game");
    robot("Player", {0, 0, 0});
    engine.frames(2);
    EXPECT_EQ(hud_child("first_hint").active_self(), first);
    EXPECT_EQ(hud_child("hint_move").active_self(), first);
    EXPECT_EQ(hud_child("hint_atk").active_self(), first);
    if (first) {
      EXPECT_NE(hud_child("first_hint/lines").get_component<bb::Text>()->text.find("Left stick: drive where you push"),
                std::string::npos);
    }
    bb::override_running_platform(std::nullopt);
  }
}

TEST_F(ShippedMatch, AnIdleRobotIsWarnedBeforeTheIdleCheckAndNotOnceItMoves) {
  // The first check (30 s after the robot starts) finds the aim moved from the template's 0 and
  // remembers where the robot is; the second (at 60 s) would find it idle.
  bb::SceneObject& r = robot("Player", {0, 0, 0});
  engine.frames(1);                      // set-up starts the robot's timers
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
  EXPECT_FALSE(bb::settings().has_key(settings_keys::returned_for_idle));
  // The second check finds the robot idle; the master (this device) ends its own connection.
  ASSERT_TRUE(pump_until([&] { return !net->is_connected() && net->state() == bb::ConnectionState::disconnected; }));
  EXPECT_EQ(bb::settings().get_int(settings_keys::returned_for_idle), 1);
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
  EXPECT_FALSE(bb::settings().has_key(settings_keys::returned_for_idle));
  (void)r;
}

}  // namespace
}  // namespace boxbots::test

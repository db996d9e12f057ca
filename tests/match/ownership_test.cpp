// Robots and parts across two devices in one room of the real service: layers by owner and bot,
// parts finding their robot by view id (also for a late joiner), bonuses only on the owner,
// destruction reaching the other device, the state stream, far-robot hiding and the idle check
// removing players only from the master client.

#include "match/ui_player.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

using Ownership = MatchFixture;
using bb::test::Device;

// The rival's copy of the object with that view id, read on its thread.
template <class F>
auto on_rival(bb::test::ClientThread& rival, std::int32_t id, F&& read) {
  return rival.run([&](Device&) {
    bb::NetworkView* v = bb::NetworkView::find(id);
    return v ? read(v->object()) : decltype(read(v->object())){};
  });
}

TEST_F(Ownership, LayersFollowTheOwnerAndBotsOnEachDevice) {
  auto& other = rival();
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  bb::SceneObject& mine_part = part(mine, "box1", {1, 0});
  bb::SceneObject& bot = robot("AI01", {-20, 0, 0}, false, {bb::Value{"vobu100"}});
  bb::SceneObject& bot_part = part(bot, "box1", {1, 0});
  bb::SceneObject& theirs = robot("Player", {20, 0, 0}, /*remote=*/true);
  bb::SceneObject& their_part = part(theirs, "box1", {1, 0});
  const int robot_layer = bb::layer_index("robot");
  const int kill = bb::layer_index("box_kill");
  struct Case {
    const char* what;
    bb::SceneObject& o;
    int here;
    int there;
  } cases[] = {{"own robot", mine, robot_layer, kill},
               {"own part", mine_part, robot_layer, kill},
               {"own bot", bot, kill, kill},
               {"own bot's part", bot_part, kill, kill},
               {"rival's robot", theirs, kill, robot_layer},
               {"rival's part", their_part, kill, robot_layer}};
  for (const Case& c : cases) {
    const std::int32_t id = view_id(c.o);
    EXPECT_EQ(c.o.layer(), c.here) << c.what;
    ASSERT_TRUE(rival_has(id)) << c.what;
    EXPECT_EQ(on_rival(other, id, [](bb::SceneObject& o) { return o.layer(); }), c.there) << c.what;
  }
}

TEST_F(Ownership, PartsFindTheirRobotByViewIdOnALateJoinerAndAddBonusesOnlyOnTheOwner) {
  bb::SceneObject& mine = robot("Player", {30, 40, 0});
  bb::SceneObject& jet = part(mine, "jet2", {-1, 0});  // +1.8 speed, +0.1 turn
  bb::SceneObject& gun = part(mine, "gun1", {2, 0}, 90);
  engine.frames(1);
  const float speed_sum = control(mine).player_Addspeed;
  EXPECT_NEAR(speed_sum, 1.8f - 0.1f, 1e-5f);
  auto& other = rival();  // joins after everything was made
  const std::int32_t robot_id = view_id(mine), jet_id = view_id(jet), gun_id = view_id(gun);
  ASSERT_TRUE(rival_has(gun_id));
  struct Seen {
    bool under_robot_box = false;
    bool player_is_robot = false;
    bb::Vec3 world{0.0f};
  };
  auto seen = [&](std::int32_t part_id) {
    return other.run([&](Device&) {
      Seen s;
      bb::NetworkView* p = bb::NetworkView::find(part_id);
      bb::NetworkView* r = bb::NetworkView::find(robot_id);
      if (!p || !r) return s;
      s.under_robot_box = p->transform().parent() == control(r->object()).box.get();
      s.player_is_robot = box_of(p->object()).player.get() == &r->object();
      s.world = p->transform().position();
      return s;
    });
  };
  const Seen g = seen(gun_id);
  EXPECT_TRUE(g.under_robot_box);
  EXPECT_TRUE(g.player_is_robot);
  EXPECT_NEAR(g.world.x, 32.0f, 0.02f);
  EXPECT_NEAR(g.world.y, 40.0f, 0.02f);
  EXPECT_TRUE(seen(jet_id).under_robot_box);
  // The rival's copy keeps its template's sums: bonuses are the owner's business.
  EXPECT_EQ(on_rival(other, robot_id, [](bb::SceneObject& o) { return control(o).player_Addspeed; }), 0.0f);
}

TEST_F(Ownership, APartNamingAnotherPlayersRobotJoinsItOnNoDevice) {
  auto& other = rival();
  bb::SceneObject& mine = robot();
  const std::int32_t robot_id = view_id(mine);
  ASSERT_TRUE(rival_has(robot_id));
  // The rival's creation data names this device's robot.
  const std::int32_t plate_id = rival_makes("armor1", {1, 0, 0}, bb::identity_rotation(), bb::ValueList{robot_id});
  bb::SceneObject& plate = arrived(plate_id);
  engine.frames(1);
  EXPECT_EQ(control(mine).box->child_count(), 0u);
  EXPECT_NE(plate.transform().parent(), control(mine).box.get());
  EXPECT_NE(box_of(plate).player.get(), &mine);
  EXPECT_FALSE(other.run([&](Device&) {
    bb::NetworkView* p = bb::NetworkView::find(plate_id);
    bb::NetworkView* r = bb::NetworkView::find(robot_id);
    return p && r && p->transform().parent() == control(r->object()).box.get();
  })) << "nor on the creator's own device";
}

TEST_F(Ownership, DestroyedBlocksTakeTheirBonusesOffOnTheOwnerAndVanishEverywhere) {
  auto& other = rival();
  bb::SceneObject& mine = robot();
  bb::SceneObject& jet = part(mine, "jet2", {-1, 0});
  // Above the first jet, linked through it only (a jet links up, down and forward, so a block
  // behind it would be cut off at once).
  bb::SceneObject& tail = part(mine, "jet2", {-1, 1});
  part(mine, "box2", {1, 0});  // -0.2 speed, -0.05 turn
  engine.frames(1);
  EXPECT_NEAR(control(mine).player_Addspeed, 3.4f, 1e-5f);
  const std::int32_t jet_id = view_id(jet), tail_id = view_id(tail), robot_id = view_id(mine);
  ASSERT_TRUE(rival_has(tail_id));
  net->destroy(jet);
  engine.run_for(0.2);  // the sweep drops the cut-off tail
  EXPECT_NEAR(control(mine).player_Addspeed, -0.2f, 1e-5f);
  EXPECT_NEAR(control(mine).player_Addrotate, -0.05f, 1e-5f);
  EXPECT_TRUE(rival_has(jet_id, false));
  EXPECT_TRUE(rival_has(tail_id, false));
  EXPECT_EQ(on_rival(other, robot_id, [](bb::SceneObject& o) { return control(o).player_Addspeed; }), 0.0f);

  // The whole robot goes with its parts on the other device.
  net->destroy(mine);
  EXPECT_TRUE(rival_has(robot_id, false));
}

TEST_F(Ownership, FireFlagAndAimReachTheOtherDevice) {
  rival();
  // A bot of this device's: nothing here drives its flag and angle (the bot driver is not
  // attached), so the values stay until the stream carries them.
  bb::SceneObject& mine = robot("AI01", {0, 0, 0}, false, {bb::Value{"vobu500"}});
  const std::int32_t id = view_id(mine);
  ASSERT_TRUE(rival_has(id));
  control(mine).player_atk = true;
  control(mine).angel_move = -123;
  EXPECT_TRUE(rival_until([&](Device&) {
    bb::NetworkView* v = bb::NetworkView::find(id);
    return v && control(v->object()).player_atk && control(v->object()).angel_move == -123;
  })) << "the rival never read the streamed values";
}

TEST_F(Ownership, RemoteHumanRobotsHidePartsFarFromTheCameraButBotsNever) {
  in_scene("room_game");  // the camera stays at the origin: no local robot
  bb::SceneObject& theirs = robot("Player", {10, 0, 0}, true);
  part(theirs, "box1", {1, 0});
  bb::SceneObject& their_bot = robot("AI01", {0, 50, 0}, true, {bb::Value{"vobu200"}});
  bb::SceneObject& far_bot = robot("AI01", {0, 70, 0}, false, {bb::Value{"vobu300"}});
  const std::int32_t id = view_id(theirs);
  const bb::Ref<bb::SceneObject> seen(&theirs);
  auto rival_moves_to = [&](bb::Vec3 p) {
    rival().run([&](Device&) { bb::NetworkView::find(id)->transform().set_position(p); });
    ASSERT_TRUE(pump_until([&] { return seen && glm::distance(seen->transform().position(), p) < 0.02f; }));
  };
  rival_moves_to({10, 50, 0});  // clear of the rival's bot, which would push it
  engine.run_for(1.0);
  EXPECT_FALSE(control(theirs).box->object().active_self());
  EXPECT_TRUE(control(their_bot).box->object().active_self());
  EXPECT_TRUE(control(far_bot).box->object().active_self());
  rival_moves_to({10, 30, 0});  // 33 units from the camera at z -10
  engine.run_for(1.0);
  EXPECT_TRUE(control(theirs).box->object().active_self());
  EXPECT_EQ(control(their_bot).dispSpeed, 0.0f);
}

TEST_F(Ownership, TheMasterClosesTheConnectionOfAPlayerWhoseRobotStayedIdle) {
  auto& other = rival();
  bb::SceneObject& mine = robot("Player", {5, 5, 0});
  bb::SceneObject& theirs = robot("Player", {-5, 5, 0}, true);
  // No bots on either device: they would hunt both robots down.
  control(mine).cancel_invoke("setScore");
  const std::int32_t their_id = view_id(theirs);
  other.run([&](Device&) { control(bb::NetworkView::find(their_id)->object()).cancel_invoke("setScore"); });
  engine.run_for(30.5, 0.1f);  // first check: both differ from the zero defaults
  EXPECT_TRUE(other.run([](Device& d) { return d.client.in_room(); }));
  mine.transform().set_position({6, 5, 0});  // this device's player moved; the rival did not
  engine.run_for(30.0, 0.1f);
  EXPECT_TRUE(rival_until([](Device& d) { return !d.client.in_room(); }));
  EXPECT_TRUE(net->in_room());
}

TEST_F(Ownership, OnlyTheMasterRemovesAnyone) {
  auto& other = rival();
  robot("Player", {5, 5, 0});
  robot("Player", {-5, 5, 0}, true);
  const std::int32_t rival_actor = other.run([](Device& d) { return d.client.local_player()->actor; });
  ASSERT_TRUE(net->set_master(rival_actor));
  ASSERT_TRUE(pump_until([&] { return !net->is_master(); }));
  engine.run_for(65.0, 0.1f);  // two checks with both robots idle
  EXPECT_TRUE(net->in_room());
  EXPECT_TRUE(other.run([](Device& d) { return d.client.in_room(); }));
}

// The service closes only other players' connections: an idle robot of the master's own (here a
// bot that cannot move, at the origin, matching the zero defaults at the first check) makes the
// master leave by itself.
TEST_F(Ownership, AnIdleRobotOfTheMastersOwnMakesItLeave) {
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {bb::Value{"vobu400"}});
  engine.frames(2);  // its design's parts start and add their bonuses
  control(bot).player_speed = -control(bot).player_Addspeed;
  bot.transform().set_position({0, 0, 0});
  engine.run_for(29.9, 0.1f);
  EXPECT_TRUE(net->in_room());
  engine.run_for(0.3, 0.1f);
  EXPECT_TRUE(pump_until([&] { return !net->is_connected(); }));
}

}  // namespace
}  // namespace boxbots::test

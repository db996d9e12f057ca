// The shipped match scene on the real room service with no design stored: the player's robot is
// built from the scene's default layout, and its rebuild works from that same layout.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lobby/connect_and_join_random.hpp"
#include "match/player_control.hpp"
#include "match/ui_player.hpp"
#include "platform/net/net.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/lobby/online_device.hpp"
#include "tests/support/test_device.hpp"

namespace bb {
using namespace boxbots;
namespace {

using boxbots::Player_Control;
using boxbots::UI_Player;

struct ShippedMatch : ::testing::Test {
  static NetworkClientOptions europe_at(const std::string& address) {
    NetworkClientOptions o;
    o.regions["eu"] = address;
    return o;
  }
  test::LoopbackService service;
  test::TestDevice engine{{.store = true, .physics = true, .network = europe_at(service.address()), .ui = true}};
  NetworkClient* net = &engine.client();

  // The scene connects to the stored region by itself and builds the robot once in a room.
  Player_Control& enter_match() {
    EXPECT_TRUE(engine->load_scene_now("room_game"));
    const auto robot_made =
        engine.frames_until([] { return ConnectAndJoinRandom::In() && ConnectAndJoinRandom::In()->hero; },
                            std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!robot_made) throw std::runtime_error(robot_made.message());
    auto& robot = *ConnectAndJoinRandom::In()->hero->object().get_component<Player_Control>();
    // No bots: nothing but the test takes blocks off the robot.
    robot.cancel_invoke("setScore");
    return robot;
  }
  static std::vector<std::string> names(const Transform& t) {
    std::vector<std::string> out;
    for (const Transform* c : t.children())
      if (!c->object().destroy_pending()) out.push_back(c->object().name());
    return out;
  }
  static SceneObject& block(Player_Control& robot, const std::string& name) {
    for (Transform* c : robot.box->children())
      if (c->object().name() == name) return c->object();
    throw std::runtime_error("no block " + name);
  }
  static std::string caption() { return UI_Player::In()->obj_Rebox->get_components_in_children<Text>().front()->text; }
};

TEST_F(ShippedMatch, ARobotOfTheDefaultLayoutRebuildsThatLayout) {
  Player_Control& me = enter_match();
  const Transform& layout = *ConnectAndJoinRandom::In()->car1;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < layout.child_count(); ++i)
    expected.push_back(layout.child(i).object().name() + std::to_string(i));
  ASSERT_EQ(names(*me.box), expected) << "named like a stored design's blocks";
  EXPECT_EQ(me.default_layout.get(), &layout);
  engine.run_for(0.5);

  // Whole: the button says there is nothing to rebuild and costs nothing.
  const std::string own_caption = caption();
  UI_Player::In()->rebxx();
  EXPECT_EQ(me.player_box, 0);
  EXPECT_FALSE(me.reBox);
  EXPECT_EQ(caption(), "NOTHING TO REBUILD");

  // A blaster shot off takes the plate that hung on it with it (the sweep); the rebuild brings
  // both back where the layout has them.
  std::string gun;
  for (const std::string& n : expected)
    if (n.rfind("gun1", 0) == 0 && gun.empty()) gun = n;
  const Vec3 gun_at = block(me, gun).transform().local_position();
  net->destroy(block(me, gun));
  engine.run_for(0.5);
  ASSERT_LT(me.box->child_count(), expected.size() - 1) << "the plate over the blaster fell off";
  EXPECT_EQ(me.missing_parts(), static_cast<int>(expected.size() - me.box->child_count()));
  engine.run_for(2.0);
  EXPECT_EQ(caption(), own_caption);

  UI_Player::In()->rebxx();
  EXPECT_EQ(me.player_box, -20);
  EXPECT_TRUE(me.reBox);
  engine.run_for(0.5 * static_cast<double>(expected.size()) + 0.2);
  EXPECT_FALSE(me.reBox);
  EXPECT_EQ(names(*me.box).size(), expected.size());
  for (const std::string& n : expected) EXPECT_NO_THROW(block(me, n)) << n;
  EXPECT_EQ(block(me, gun).transform().local_position(), gun_at);
  engine.run_for(1.0);  // a sweep later: every block is linked again
  EXPECT_EQ(me.box->child_count(), expected.size());
  EXPECT_EQ(me.missing_parts(), 0);
}

}  // namespace
}  // namespace bb

// The editor on the game's road, with the shipped scenes and templates and the real room service
// on loopback: the lobby's GARAGE button opens it, and a design edited and saved there is the
// robot the next match builds, block for block.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "match/player_control.hpp"
#include "platform/net/net.hpp"
#include "platform/ui/button.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/loopback_service.hpp"

namespace bb {
using namespace boxbots;
namespace {

using test::Cell;

struct EditorFlow : test::EditorFixture {
  EditorFlow() {
    NetworkClientOptions options;
    options.regions = {{"eu", server.address()}};
    options.connect_timeout_ms = 2000;
    net = &engine->attach(std::make_unique<NetworkClient>(engine.engine(), std::move(options)));
  }
  // Steps frames, letting the network work between them, until `done`; false after 10 s.
  ::testing::AssertionResult frames_until(const std::function<bool()>& done) {
    return engine.frames_until(done, std::chrono::seconds(10));
  }
  static Button* button_calling(const std::string& method) {
    for (SceneObject* root : Engine::current().roots())
      for (Button* b : root->get_components_in_children<Button>())
        if (b->on_click_method == method) return b;
    return nullptr;
  }
  static boxbots::Player_Control* local_robot() {
    for (SceneObject* o : find_all_with_tag("Player"))
      if (auto* pc = o->get_component<boxbots::Player_Control>(); pc && pc->is_local_human()) return pc;
    return nullptr;
  }

  test::LoopbackService server;
  NetworkClient* net = nullptr;
};

TEST_F(EditorFlow, GarageOpensTheEditorWithTheStoredDesign) {
  store_design({{"jet3", -1, 0, 0}, {"gun4", 1, 0, 0}});
  ASSERT_TRUE(engine->load_scene_now("room_name"));
  frame();
  Button* garage = button_calling("RoomCraft");
  ASSERT_NE(garage, nullptr);
  garage->press();
  frame();
  ASSERT_EQ(scene_name(), "room_craft");
  ASSERT_NE(craft(), nullptr);
  EXPECT_EQ(design(), (std::vector<Cell>{{"jet3", -1, 0, 0}, {"gun4", 1, 0, 0}}));
  EXPECT_EQ(craft()->tranform_inven->child_count(), 4u) << "the body blocks' palette";
  frame();
  EXPECT_EQ(craft()->txt_point->text, "10/120");
}

TEST_F(EditorFlow, EditedAndSavedDesignIsTheRobotTheMatchBuilds) {
  ASSERT_TRUE(engine->load_scene_now("room_name"));
  ASSERT_TRUE(frames_until([&] { return net->in_lobby(); }));
  button_calling("RoomCraft")->press();
  frame();
  ASSERT_EQ(scene_name(), "room_craft");

  // On the template robot (14 blocks): the front plate becomes a cannon, a turned body block
  // goes above the rear jet and a steel block below it, one corner jet goes.
  choose("gun2");
  place_at(2, 0);
  choose("box1");
  panel()->btnRot();
  place_at(-2, 1);
  choose("box2");
  panel()->btnRot();
  place_at(-2, -1);
  put_ghost(-1, -1);
  panel()->btnDele();
  frame();
  const std::vector<Cell> edited = design();
  ASSERT_EQ(edited.size(), 15u);
  button_calling("Play_Save")->press();
  frame();
  ASSERT_EQ(scene_name(), "room_name");
  ASSERT_EQ(stored(), edited);

  button_calling("Btn_Play")->press();
  ASSERT_TRUE(frames_until([&] {
    const auto* robot = local_robot();
    return robot && robot->box && robot->box->child_count() == edited.size();
  }));
  // A whole sweep cycle later every block is still on: the design is linked.
  engine.run_for(1.0);
  const boxbots::Player_Control* robot = local_robot();
  ASSERT_NE(robot, nullptr);
  std::vector<Cell> built;
  for (const Transform* b : robot->box->children()) {
    const Vec3 p = b->local_position();
    EXPECT_NEAR(p.x, std::round(p.x), 1e-5f);
    EXPECT_NEAR(p.y, std::round(p.y), 1e-5f);
    EXPECT_EQ(p.z, 0.0f);
    built.push_back(test::cell_of(b->object().name(), p, b->local_euler_angles()));
  }
  // The match names each block after its template and its index in the record.
  std::vector<Cell> expected = edited;
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i].name += std::to_string(i);
  EXPECT_EQ(built, expected);
}

}  // namespace
}  // namespace bb

// Two game devices and the real room service on loopback, each going the player's road: lobby,
// Play, match. They meet in one room, each sees the other's robot with its parts, and when one
// leaves its objects vanish for the other.

#include <gtest/gtest.h>

#include "design/design_record.hpp"
#include "lobby/connect_and_join_random.hpp"
#include "lobby/connect_lobby.hpp"
#include "tests/lobby/online_device.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Stands in for the robot part's own attachment: on every device, a part created through the
// network hangs itself under the part container of the robot its creation data names.
class HangOnRobot : public Component, public NetworkObjectCallbacks {
  BB_COMPONENT(HangOnRobot)
 public:
  void on_network_instantiate() override {
    const ValueList& data = object().get_component<NetworkView>()->creation_data();
    if (data.size() != 1 || !std::holds_alternative<std::int32_t>(data[0])) return;
    NetworkView* robot = NetworkView::find(std::get<std::int32_t>(data[0]));
    if (Transform* box = robot ? robot->object().transform().find("box") : nullptr) transform().set_parent(box, false);
  }
};
BB_REGISTER_COMPONENT(HangOnRobot);

struct RobotSeen {
  std::int32_t view = 0;
  bool mine = false;
  std::vector<std::int32_t> part_owners;  // creation data of each part under its container
  std::vector<std::string> part_templates;
};

// The robots this device holds, by their owners' view of them.
std::vector<RobotSeen> robots_seen() {
  std::vector<RobotSeen> out;
  for (SceneObject* robot : find_all_with_tag("Player")) {
    const NetworkView* view = robot->get_component<NetworkView>();
    Transform* box = robot->transform().find("box");
    if (!view || !view->networked() || !box) continue;
    RobotSeen seen{view->view_id(), view->is_mine(), {}, {}};
    for (Transform* part : box->children()) {
      const NetworkView* pv = part->object().get_component<NetworkView>();
      if (!pv || pv->creation_data().empty()) continue;
      seen.part_owners.push_back(std::get<std::int32_t>(pv->creation_data()[0]));
      seen.part_templates.push_back(part->object().name());
    }
    out.push_back(seen);
  }
  return out;
}

TEST(TwoPlayers, MeetInOneRoomSeeEachOthersPartsAndLoseThemWhenOneLeaves) {
  test::AssetFolder folder;
  test::write_game_assets(folder);
  for (const char* part : {"Box", "Jet"})
    folder.write(std::string("templates/") + part + ".json",
                 str(R"({"name": ")", part, R"(", "components": [{"type": "HangOnRobot"}]})"));
  test::LoopbackService service;
  auto setup = [&] { return test::DeviceSetup{{{"eu", service.address()}}}; };
  test::OnlineDeviceThread a(folder, setup());
  test::OnlineDeviceThread b(folder, setup());

  // A plays with the template robot (two parts), B with a stored design of three.
  b.run([](test::OnlineDevice&) {
    Transform& box = create_object("editor box").transform();
    for (int i = 0; i < 3; ++i) create_object("Jet", &box).transform().set_local_position(Vec3(0.0f, i + 1.0f, 0.0f));
    design::write(box);
    destroy(box.object());
    return 0;
  });
  for (test::OnlineDeviceThread* d : {&a, &b}) {
    d->run([](test::OnlineDevice& dev) { return dev.engine().load_scene_now("room_name"); });
    ASSERT_TRUE(d->wait_until([](test::OnlineDevice& dev) { return dev.client().in_lobby(); }));
    d->run([](test::OnlineDevice&) {
      find_object("Lobby")->get_component<Connect_Lobby>()->Btn_Play();
      return 0;
    });
    ASSERT_TRUE(d->wait_until(
        [](test::OnlineDevice&) { return ConnectAndJoinRandom::In() && ConnectAndJoinRandom::In()->hero; }));
  }
  const auto room_of = [](test::OnlineDevice& dev) { return dev.client().room()->name; };
  EXPECT_EQ(a.run(room_of), b.run(room_of));

  const auto both_complete = [](test::OnlineDevice&) {
    const auto seen = robots_seen();
    return seen.size() == 2 && seen[0].part_owners.size() + seen[1].part_owners.size() == 5;
  };
  ASSERT_TRUE(a.wait_until(both_complete));
  ASSERT_TRUE(b.wait_until(both_complete));
  for (test::OnlineDeviceThread* d : {&a, &b}) {
    for (const RobotSeen& r : d->run([](test::OnlineDevice&) { return robots_seen(); })) {
      for (std::int32_t owner : r.part_owners) EXPECT_EQ(owner, r.view) << "a part under another robot";
      const bool is_b = (d == &b) == r.mine;
      EXPECT_EQ(r.part_owners.size(), is_b ? 3u : 2u);
      if (!r.mine) {
        const std::vector<std::string> expected = is_b ? std::vector<std::string>{"Jet", "Jet", "Jet"}
                                                       : std::vector<std::string>{"Box", "Jet"};
        EXPECT_EQ(r.part_templates, expected);
      }
    }
  }

  const std::int32_t b_actor = b.run([](test::OnlineDevice& dev) { return dev.client().local_player()->actor; });
  const auto objects_of_b = [b_actor](test::OnlineDevice& dev) {
    std::size_t n = 0;
    for (SceneObject* root : dev.engine().roots())
      for (NetworkView* v : root->get_components_in_children<NetworkView>()) n += v->owner_actor() == b_actor;
    return n;
  };
  EXPECT_EQ(a.run(objects_of_b), 4u) << "B's robot and its three parts";
  b.run([](test::OnlineDevice&) {
    ConnectAndJoinRandom::In()->Btn_Exit();
    return 0;
  });
  EXPECT_TRUE(a.wait_until([&](test::OnlineDevice& dev) { return objects_of_b(dev) == 0; }));
  const auto seen = a.run([](test::OnlineDevice&) { return robots_seen(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].mine);
  EXPECT_EQ(seen[0].part_owners.size(), 2u);
  EXPECT_TRUE(b.wait_until([](test::OnlineDevice&) { return scene_name() == "room_name"; }));
}

}  // namespace
}  // namespace bb

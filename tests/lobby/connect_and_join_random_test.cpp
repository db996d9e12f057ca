// The match controller: joining or creating a room, building the local robot from the stored
// design or the template robot, the ways out of a match with the exit reward and interstitial
// cadence, and the pause handover.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/design_record.hpp"
#include "lobby/connect_and_join_random.hpp"
#include "platform/device/reachability.hpp"
#include "tests/lobby/match_fixture.hpp"

namespace bb {
namespace {

struct MatchTest : ::testing::Test {
  void enter_match() {
    ASSERT_TRUE(world.device->engine().load_scene_now("room_game"));
    world.frames(1);
  }
  // Joins a room as its only player and returns the robot.
  SceneObject& join() {
    world.net.raise_joined_room();
    EXPECT_TRUE(ConnectAndJoinRandom::In()->hero);
    return ConnectAndJoinRandom::In()->hero->object();
  }
  Transform& box_of(SceneObject& robot) { return *robot.transform().find("box"); }
  void store_design(std::initializer_list<std::tuple<const char*, Vec3, float>> blocks) {
    Transform& box = create_object("editor box").transform();
    for (const auto& [name, pos, rz] : blocks) {
      Transform& b = create_object(name, &box).transform();
      b.set_local_position(pos);
      b.set_local_euler_angles(Vec3(0.0f, 0.0f, rz));
    }
    design::write(box);
    destroy(box.object());
  }
  test::MatchWorld world;
};

TEST_F(MatchTest, StartsByJoiningARandomRoomAndCreatesOneForFifteenWhenNoneIsFree) {
  enter_match();
  EXPECT_EQ(world.net.background_timeout, 5.0f);
  EXPECT_EQ(world.net.count("join_random_room"), 1u);
  EXPECT_EQ(world.net.count("create_room"), 0u);
  world.net.raise_join_random_failed();
  EXPECT_EQ(world.net.count("create_room"), 1u);
  EXPECT_EQ(world.net.created_room_max_players, 15);
  EXPECT_EQ(world.net.count("join_random_room"), 1u) << "no retry of the random join";
}

TEST(MatchSpawn, RobotIsPlayerAtAWholePointInMinus60To59WithNoRotationAndNoData) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    test::MatchWorld world(test::MatchWorld::quick_ads(), seed);
    ASSERT_TRUE(world.device->engine().load_scene_now("room_game"));
    world.net.raise_joined_room();
    ASSERT_FALSE(world.net.created.empty());
    const auto& robot = world.net.created.front();
    EXPECT_EQ(robot.template_name, "Player");
    EXPECT_TRUE(robot.data.empty());
    EXPECT_EQ(robot.group, 0);
    EXPECT_EQ(robot.rotation, identity_rotation());
    for (float v : {robot.position.x, robot.position.y}) {
      EXPECT_EQ(v, std::floor(v));
      EXPECT_GE(v, -60.0f);
      EXPECT_LE(v, 59.0f);
    }
    EXPECT_EQ(robot.position.z, 0.0f);
    EXPECT_EQ(ConnectAndJoinRandom::In()->hero.get(), &robot.object->transform());
  }
}

TEST_F(MatchTest, WithoutAStoredDesignTheTemplateRobotIsBuiltAsNetworkedParts) {
  enter_match();
  SceneObject& robot = join();
  const std::int32_t view = *world.net.view_id(robot);
  ASSERT_EQ(world.net.created.size(), 3u);
  const auto& box_part = world.net.created[1];
  const auto& jet_part = world.net.created[2];
  EXPECT_EQ(box_part.template_name, "Box");
  EXPECT_EQ(jet_part.template_name, "Jet");
  for (const auto* part : {&box_part, &jet_part}) {
    ASSERT_EQ(part->data.size(), 1u);
    EXPECT_EQ(std::get<std::int32_t>(part->data[0]), view);
    EXPECT_EQ(part->group, 0);
    EXPECT_EQ(part->object->transform().parent(), &box_of(robot));
  }
  // Local position of the child, world rotation of the child, kept as local values.
  EXPECT_EQ(box_part.position, Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(box_part.object->transform().local_euler_angles().z, 90.0f, 1e-3f);
  EXPECT_NEAR(jet_part.object->transform().local_euler_angles().z, 270.0f, 1e-3f);
  EXPECT_EQ(jet_part.object->transform().local_position(), Vec3(0.0f, -1.0f, 0.0f));
  EXPECT_EQ(box_part.object->name(), "Box") << "template-robot parts keep their names";
}

TEST_F(MatchTest, StoredDesignBuildsExactlyItsEntriesNamedWithTheirIndex) {
  store_design({{"Jet", {0, 1, 0}, 0.0f}, {"Box", {1, 0, 0}, 270.0f}, {"Box", {-1, 0, 0}, 90.0f},
                {"Jet", {0, -1, 0}, 0.0f}});
  world.store().set_int("slot0", 3);  // entry 3 is now stale
  enter_match();
  SceneObject& robot = join();
  Transform& box = box_of(robot);
  ASSERT_EQ(box.child_count(), 3u);
  const char* names[] = {"Jet0", "Box1", "Box2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(box.child(i).object().name(), names[i]);
    EXPECT_EQ(std::get<std::int32_t>(world.net.created[i + 1].data.at(0)), *world.net.view_id(robot));
  }
  EXPECT_EQ(box.child(1).local_position(), Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(box.child(1).local_euler_angles().z, 270.0f, 1e-3f);
  EXPECT_EQ(world.net.created[1].template_name, "Jet");
}

TEST_F(MatchTest, EntriesNamingNoTemplateAreSkippedWhereverTheyComeFrom) {
  world.folder.write("scenes/room_game.json", R"({"objects": [
    {"name": "car1", "children": [{"name": "Lost"}, {"name": "Box"}]},
    {"name": "Controller", "components": [{"type": "ConnectAndJoinRandom", "car1": "car1"}]}]})");
  LogCapture log;
  enter_match();
  SceneObject& robot = join();
  EXPECT_EQ(box_of(robot).child_count(), 1u);
  EXPECT_TRUE(log.contains("Default robot part 'Lost' skipped: no part template"));

  store_design({{"Box", {0, 1, 0}, 0.0f}, {"Gone", {0, 2, 0}, 0.0f}});
  ConnectAndJoinRandom::In()->Play_Load_Begin();
  world.frames(1);
  ASSERT_EQ(box_of(robot).child_count(), 1u);
  EXPECT_EQ(box_of(robot).child(0).object().name(), "Box0");
  EXPECT_TRUE(log.contains("Design entry 1 skipped: no part template 'Gone'"));
}

TEST_F(MatchTest, RebuildingRemovesWhatHungUnderTheContainerByTheNextFrameOnly) {
  store_design({{"Box", {0, 1, 0}, 0.0f}, {"Jet", {0, 2, 0}, 0.0f}});
  enter_match();
  SceneObject& robot = join();
  SceneObject& stray = create_object("stray", &box_of(robot));
  Ref<SceneObject> stray_ref(stray);
  ConnectAndJoinRandom::In()->Play_Load_Begin();
  world.frames(1);
  EXPECT_FALSE(stray_ref);
  ASSERT_EQ(box_of(robot).child_count(), 2u);
  EXPECT_EQ(box_of(robot).child(0).object().name(), "Box0");
  EXPECT_EQ(world.net.created.size(), 5u);
  EXPECT_TRUE(world.net.created[3].object && world.net.created[4].object) << "the new parts stay";
}

TEST_F(MatchTest, ExitAndDisconnectOperationsAskTheService) {
  enter_match();
  ConnectAndJoinRandom::In()->Btn_Exit();
  EXPECT_EQ(world.net.count("leave_room inactive"), 1u);
  ConnectAndJoinRandom::In()->exitgmae();
  EXPECT_EQ(world.net.count("disconnect"), 1u);
}

// One launch: the start screen has zeroed "ads". Each exit is a match scene of its own.
struct Cadence {
  const char* name;
  float fill_rate;
  std::vector<int> shown_on;  // exit numbers, from 1
};

void PrintTo(const Cadence& c, std::ostream* os) { *os << c.name; }

class ExitCadence : public ::testing::TestWithParam<Cadence> {};

TEST_P(ExitCadence, EveryExitCreditsAPointAndEveryThirdOffersTheInterstitial) {
  HouseAdOptions ads = test::MatchWorld::quick_ads();
  ads.fill_rate = GetParam().fill_rate;
  test::MatchWorld world(ads);
  world.store().set_int("ads", 0);
  world.store().set_int("pointmax", 4);
  std::vector<int> shown;
  for (int exit = 1; exit <= 7; ++exit) {
    ASSERT_TRUE(world.device->engine().load_scene_now("room_game"));
    world.run_for(0.2);  // the interstitial has loaded, or failed to
    world.net.raise_joined_room();
    world.net.raise_left_room();
    if (world.ads->full_screen()) shown.push_back(exit);
    EXPECT_EQ(world.store().get_int("pointmax"), 4 + exit);
    EXPECT_EQ(world.store().get_int("ads"), exit);
    world.run_for(2.1);
    ASSERT_EQ(scene_name(), "room_name");
  }
  EXPECT_EQ(shown, GetParam().shown_on);
}

INSTANTIATE_TEST_SUITE_P(Exits, ExitCadence,
                         ::testing::Values(Cadence{"loaded", 1.0f, {1, 4, 7}}, Cadence{"never_loaded", 0.0f, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchTest, TwoExitsWithinTwoSecondsCreditTwiceButLoadTheLobbyOnce) {
  enter_match();
  world.net.raise_left_room();
  world.run_for(1.0);
  LogCapture log;
  world.net.raise_left_room();
  EXPECT_TRUE(log.contains("OnLeftRoom"));
  EXPECT_EQ(world.store().get_int("pointmax"), 2);
  EXPECT_EQ(world.store().get_int("ads"), 2);
  world.run_for(0.9);
  EXPECT_EQ(scene_name(), "room_game");
  world.run_for(0.3);
  EXPECT_EQ(scene_name(), "room_name");
  EXPECT_EQ(world.net.count("load_synced_scene room_name"), 1u);
}

TEST(MatchPause, PauseAndResumeHandTheMasterRoleOverOnlyWhenAnotherPlayerIsPresent) {
  struct Case {
    int players;
    std::vector<std::int32_t> requests;
  };
  for (const Case& c : {Case{1, {}}, Case{2, {7, 7}}}) {
    SCOPED_TRACE(c.players);
    test::MatchWorld fresh;
    ASSERT_TRUE(fresh.device->engine().load_scene_now("room_game"));
    fresh.net.raise_joined_room(c.players);
    fresh.net.next = c.players > 1 ? std::optional<std::int32_t>(7) : std::nullopt;
    LogCapture log;
    fresh.device->engine().deliver_pause(true);
    fresh.device->engine().deliver_pause(false);
    EXPECT_EQ(fresh.net.master_requests, c.requests);
    EXPECT_EQ(log.count("Pause"), 2u);
  }
}

TEST(MatchDisconnect, LostConnectionGoesToTheLobbyWithNetworkAndTheStartScreenWithout) {
  struct Case {
    Reachability reach;
    bool start_scene_exists;
    const char* lands_in;
  };
  for (const Case c : {Case{Reachability::local_network, true, "room_name"},
                       Case{Reachability::carrier_data, true, "room_name"},
                       Case{Reachability::not_reachable, true, "room_start"},
                       Case{Reachability::not_reachable, false, "room_name"}}) {
    SCOPED_TRACE(c.lands_in);
    test::MatchWorld fresh;
    if (c.start_scene_exists) fresh.folder.write("scenes/room_start.json", R"({"objects": []})");
    override_internet_reachability(c.reach);
    ASSERT_TRUE(fresh.device->engine().load_scene_now("room_game"));
    fresh.net.raise_disconnected();
    fresh.frames(1);
    EXPECT_EQ(scene_name(), c.lands_in);
    EXPECT_EQ(fresh.net.count("load_synced_scene room_name"), 0u) << "a plain scene load";
  }
  override_internet_reachability(std::nullopt);
}

TEST_F(MatchTest, FailedConnectionAndFocusAreLogged) {
  enter_match();
  LogCapture log;
  world.net.raise_connect_failed("ServerFull");
  world.device->engine().deliver_focus(false);
  const auto lines = log.lines();
  bool error_seen = false;
  for (const auto& l : lines) error_seen |= (l.level == LogLevel::error && l.text == "Cause: ServerFull");
  EXPECT_TRUE(error_seen);
  EXPECT_TRUE(log.contains("focus"));
}

}  // namespace
}  // namespace bb

// The match controller against the real room service: joining or creating a room, building the
// local robot from the stored design or the template robot, the ways out of a match with the
// exit reward and interstitial cadence, and the pause handover.

#include <gtest/gtest.h>

#include <cmath>

#include "design/design_record.hpp"
#include "lobby/connect_and_join_random.hpp"
#include "platform/device/reachability.hpp"
#include "tests/lobby/online_device.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Fixture for tests that run a whole device against a service of their own. The device is made on
// request, since a test may first write scene files or choose the ads and the random seed.
struct MatchTest : ::testing::Test {
  MatchTest() { test::write_game_assets(folder); }

  // A second call destroys the earlier device, so references taken from it, its client or its
  // scene must not be used afterwards. The asset folder and the service carry on unchanged.
  test::OnlineDevice& device(HouseAdOptions ads = test::quick_ads(), std::uint64_t seed = 1) {
    dev.reset();
    dev.emplace(folder, test::DeviceSetup{{{"eu", service.address()}}, std::move(ads), seed});
    return *dev;
  }
  // Connects, enters the match scene and waits for the local robot.
  SceneObject& enter_match(test::OnlineDevice& d) {
    // After an exit the client can already be back in the lobby. Skipping the connect there lets
    // one test enter match after match on the same device.
    if (!d.client().in_lobby()) {
      EXPECT_TRUE(d.connect_and_wait("eu"));
    }
    EXPECT_TRUE(d.load("room_game"));
    // The controller exists before its robot does, so the wait is for hero; the null test comes
    // first because no controller may be there yet.
    EXPECT_TRUE(d.frames_until([] { return ConnectAndJoinRandom::In() && ConnectAndJoinRandom::In()->hero; }));
    return ConnectAndJoinRandom::In()->hero->object();
  }
  static Transform& box_of(SceneObject& robot) { return *robot.transform().find("box"); }
  static std::int32_t view_of(const SceneObject& o) { return o.get_component<NetworkView>()->view_id(); }
  // Builds a throwaway container with one child per block and lets design::write store it, so the
  // tests use the real writer. The order of the list gives the entry indexes. Every caller makes
  // its device first.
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

  // Declaration order matters: members are destroyed in reverse, so the device goes first, while
  // the service it talks to and its asset folder still exist.
  test::AssetFolder folder;
  test::LoopbackService service;
  std::optional<test::OnlineDevice> dev;
};

TEST_F(MatchTest, CreatesARoomForFifteenWhenNoneIsFreeAndPlacesTheRobotThere) {
  auto& d = device();
  SceneObject& robot = enter_match(d);
  ASSERT_TRUE(d.client().room());
  EXPECT_EQ(d.client().room()->max_players, 15);
  EXPECT_TRUE(d.client().room()->visible);
  EXPECT_TRUE(d.client().room()->open);
  EXPECT_EQ(d.client().background_timeout(), 5.0f);
  EXPECT_EQ(robot.name(), "Player");
  const NetworkView* view = robot.get_component<NetworkView>();
  ASSERT_TRUE(view && view->networked() && view->is_mine());
  // The robot carries no creation data, unlike its blocks, which each carry the robot's view id.
  EXPECT_TRUE(view->creation_data().empty());
  EXPECT_EQ(robot.transform().rotation(), identity_rotation());
}

TEST_F(MatchTest, SpawnPointIsWholeNumbersInMinus60To59) {
  // Each seed gets a new device, and so another draw of the spawn point; a single seed could land
  // inside the range by luck.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    auto& d = device(test::quick_ads(), seed);
    const Vec3 p = enter_match(d).transform().position();
    for (float v : {p.x, p.y}) {
      // Equal to its own floor means no fraction. With the two bounds below, the accepted values
      // are the whole numbers from -60 to 59, both ends included.
      EXPECT_EQ(v, std::floor(v));
      EXPECT_GE(v, -60.0f);
      EXPECT_LE(v, 59.0f);
    }
    EXPECT_EQ(p.z, 0.0f);
  }
}

TEST_F(MatchTest, WithoutAStoredDesignTheTemplateRobotIsBuiltAsNetworkedParts) {
  auto& d = device();
  SceneObject& robot = enter_match(d);
  Transform& box = box_of(robot);
  ASSERT_EQ(box.child_count(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const NetworkView* view = box.child(i).object().get_component<NetworkView>();
    ASSERT_TRUE(view && view->networked() && view->is_mine());
    ASSERT_EQ(view->creation_data().size(), 1u);
    // The single creation value is the view id of the robot that the part belongs to, so it has to
    // match this robot and not merely be present.
    EXPECT_EQ(view->creation_data()[0], Value(view_of(robot)));
  }
  // The child's local position and its world rotation become the part's local values.
  // Named like a stored design's blocks (template name and index): the rebuild finds them so.
  EXPECT_EQ(box.child(0).object().name(), "Box0");
  EXPECT_EQ(box.child(1).object().name(), "Jet1");
  EXPECT_EQ(box.child(0).local_position(), Vec3(0.0f, 1.0f, 0.0f));
  // Angles are compared with a tolerance because they are worked out from a rotation, while the
  // positions are plain copies and must match exactly.
  EXPECT_NEAR(box.child(0).local_euler_angles().z, 90.0f, 1e-3f);
  EXPECT_EQ(box.child(1).local_position(), Vec3(0.0f, -1.0f, 0.0f));
  EXPECT_NEAR(box.child(1).local_euler_angles().z, 270.0f, 1e-3f);
}

TEST_F(MatchTest, StoredDesignBuildsExactlyItsEntriesNamedWithTheirIndex) {
  auto& d = device();
  store_design(
      {{"Jet", {0, 1, 0}, 0.0f}, {"Box", {1, 0, 0}, 270.0f}, {"Box", {-1, 0, 0}, 90.0f}, {"Jet", {0, -1, 0}, 0.0f}});
  // Only the count is lowered; the keys of the fourth block stay in the store. The build must
  // therefore go by the count and not by which keys it finds.
  d.store().set_int("slot0", 3);  // entry 3 is now stale
  SceneObject& robot = enter_match(d);
  Transform& box = box_of(robot);
  ASSERT_EQ(box.child_count(), 3u);
  // The number is the entry's index in the whole design, not a count per template: the first "Box"
  // is entry 1 and so becomes Box1, not Box0.
  const char* names[] = {"Jet0", "Box1", "Box2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(box.child(i).object().name(), names[i]);
    EXPECT_EQ(box.child(i).object().get_component<NetworkView>()->creation_data().at(0), Value(view_of(robot)));
  }
  EXPECT_EQ(box.child(1).local_position(), Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(box.child(1).local_euler_angles().z, 270.0f, 1e-3f);
}

TEST_F(MatchTest, TheLargestDesignTheEditorCanBuildIsSentWithoutFloodingTheService) {
  auto& d = device();
  {
    // The batch ends with this block, before the match is entered and the design is read.
    SettingsStore::Batch batch(d.store());
    d.store().set_int("slot0", design::max_blocks);
    for (int i = 0; i < design::max_blocks; ++i) {  // the editor's whole 11 x 15 grid
      d.store().set_string(design::entry_key(i, "name"), "Box");
      // The remainder picks x from -5 to 5 and the whole-number quotient picks y from -7 up, so no
      // two blocks share a cell. Block 12, for example, goes to x = 12 % 11 - 5 = -4 and y = 12 /
      // 11 - 7 = -6.
      d.store().set_float(design::entry_key(i, "px"), static_cast<float>(i % 11 - 5));
      d.store().set_float(design::entry_key(i, "py"), static_cast<float>(i / 11 - 7));
    }
  }
  SceneObject& robot = enter_match(d);
  EXPECT_EQ(box_of(robot).child_count(), static_cast<std::size_t>(design::max_blocks));
  // Gives the service time to answer the burst of parts; a client thrown out for flooding would no
  // longer be in the room after this second.
  d.run_for(1.0);
  EXPECT_TRUE(d.client().in_room()) << "still playing";
  EXPECT_EQ(service.stats().dropped_total(), 0u) << "nothing was dropped as a flood";
}

TEST_F(MatchTest, EntriesNamingNoTemplateAreSkippedWhereverTheyComeFrom) {
  // Written before the match scene is loaded, in place of the usual one. The template robot here
  // has one child without a part template, placed first to show that skipping it does not stop the
  // build.
  folder.write("scenes/room_game.json", R"({"objects": [
    {"name": "car1", "children": [{"name": "Lost"}, {"name": "Box"}]},
    {"name": "Controller", "components": [{"type": "ConnectAndJoinRandom", "car1": "car1"}]}]})");
  auto& d = device();
  LogCapture log;
  SceneObject& robot = enter_match(d);
  EXPECT_EQ(box_of(robot).child_count(), 1u);
  EXPECT_TRUE(log.contains("Default robot part 'Lost' skipped: no part template"));

  store_design({{"Box", {0, 1, 0}, 0.0f}, {"Gone", {0, 2, 0}, 0.0f}});
  // Builds again inside the running match, now from the stored design instead of the template
  // robot. The old block leaves only at the end of the frame, hence the frame before counting.
  ConnectAndJoinRandom::In()->Play_Load_Begin();
  d.frame();
  ASSERT_EQ(box_of(robot).child_count(), 1u);
  EXPECT_EQ(box_of(robot).child(0).object().name(), "Box0");
  EXPECT_TRUE(log.contains("Design entry 1 skipped: no part template 'Gone'"));
}

TEST_F(MatchTest, RebuildingRemovesWhatHungUnderTheContainerByTheNextFrameOnly) {
  auto& d = device();
  store_design({{"Box", {0, 1, 0}, 0.0f}, {"Jet", {0, 2, 0}, 0.0f}});
  SceneObject& robot = enter_match(d);
  // These references are weak and turn false once their object is destroyed. The stray object
  // belongs to no design, which shows that the rebuild clears everything under the container.
  Ref<SceneObject> stray(create_object("stray", &box_of(robot)));
  Ref<SceneObject> first_build(box_of(robot).child(0).object());
  ConnectAndJoinRandom::In()->Play_Load_Begin();
  // Five is two blocks of the first build, the stray object and the two new blocks, all present
  // until the frame ends.
  EXPECT_EQ(box_of(robot).child_count(), 5u) << "old blocks go at the end of the frame";
  d.frame();
  EXPECT_FALSE(stray);
  EXPECT_FALSE(first_build);
  ASSERT_EQ(box_of(robot).child_count(), 2u);
  EXPECT_EQ(box_of(robot).child(0).object().name(), "Box0");
  EXPECT_EQ(box_of(robot).child(1).object().name(), "Jet1");
}

// One launch: the start screen has zeroed "ads". Each exit is a match scene of its own, left
// with the Exit button.
struct Cadence {
  const char* name;
  // At 1 an interstitial loads every time; at 0 none ever does, so exits must work without one.
  float fill_rate;
  std::vector<int> shown_on;  // exit numbers, from 1
};
// GoogleTest calls this to print the parameter; without it a failure would show the struct as raw
// bytes.
void PrintTo(const Cadence& c, std::ostream* os) { *os << c.name; }

struct ExitCadence : MatchTest, ::testing::WithParamInterface<Cadence> {};

TEST_P(ExitCadence, EveryExitCreditsAPointAndEveryThirdOffersTheInterstitial) {
  auto& d = device(test::quick_ads(GetParam().fill_rate));
  // "ads" counts the exits, and an interstitial is offered when the count before the exit divides
  // by three: 0, 3 and 6, which are exits 1, 4 and 7.
  d.store().set_int("ads", 0);
  d.store().set_int("pointmax", 4);
  std::vector<int> shown;
  for (int exit = 1; exit <= 7; ++exit) {
    enter_match(d);
    d.run_for(0.2);  // the interstitial has loaded, or failed to
    ConnectAndJoinRandom::In()->Btn_Exit();
    // The count reaches this exit's number when the exit is handled, so the next line looks for
    // the ad at that moment, before it can close.
    ASSERT_TRUE(d.frames_until([&] { return d.store().get_int("ads") == exit; }));
    if (d.ads().full_screen()) shown.push_back(exit);
    // The point is credited on every exit, whether or not an ad came up: 5 after the first exit,
    // 11 after the seventh.
    EXPECT_EQ(d.store().get_int("pointmax"), 4 + exit);
    // The lobby loads two seconds after the room is left; the extra 0.05 allows for the frames
    // around it.
    d.run_for(2.05);
    ASSERT_EQ(scene_name(), "room_name");
    d.run_for(0.6);  // the ad has closed
  }
  EXPECT_EQ(shown, GetParam().shown_on);
}

// The last argument names each run after its case. GoogleTest accepts only letters, digits and
// underscores there, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Exits, ExitCadence,
                         ::testing::Values(Cadence{"loaded", 1.0f, {1, 4, 7}}, Cadence{"never_loaded", 0.0f, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchTest, TwoExitsWithinTwoSecondsCreditTwiceButLoadTheLobbyOnce) {
  auto& d = device();
  enter_match(d);
  LogCapture log;
  ConnectAndJoinRandom::In()->Btn_Exit();
  ASSERT_TRUE(d.frames_until([&] { return log.count("OnLeftRoom") == 1; }));
  const double first_exit = d.engine().clock().now;
  d.client().join_random_room();  // back in at once, then out again
  ASSERT_TRUE(d.frames_until([&] { return d.client().in_room(); }));
  ConnectAndJoinRandom::In()->Btn_Exit();
  ASSERT_TRUE(d.frames_until([&] { return log.count("OnLeftRoom") == 2; }));
  // Guards the test itself: if the second exit came later than two seconds, the lobby would
  // already be loading and the checks below would prove nothing.
  ASSERT_LT(d.engine().clock().now - first_exit, 2.0);
  EXPECT_EQ(d.store().get_int("pointmax"), 2);
  EXPECT_EQ(d.store().get_int("ads"), 2);
  d.frames_until([&] { return scene_name() == "room_name"; });
  // Measured from the first exit, so the second one neither restarts the delay nor shortens it.
  EXPECT_NEAR(d.engine().clock().now - first_exit, 2.0, 0.05);
  // Moving to a third scene makes a late lobby load visible. The 2.5 seconds outlast the delay
  // counted from the second exit.
  d.engine().load_scene_now("room_craft");  // a second load would bring the lobby back
  d.run_for(2.5);
  EXPECT_EQ(scene_name(), "room_craft");
}

// The ways out of a room: leaving it (EXIT, or LEAVE on the end panel) and PLAY AGAIN are room
// exits, which earn a point of build budget; ending the connection (the end panel's minute running
// out, an idle master removing itself, exitgmae) is not, and earns nothing.
TEST_F(MatchTest, EveryRoomExitEarnsAPointAndLeadsOnWhileAnEndedConnectionEarnsNone) {
  struct Case {
    const char* way;
    // A pointer to the controller's method, so one loop can drive all three ways out.
    void (ConnectAndJoinRandom::*press)();
    int earned;
    const char* lands_in;
  };
  for (const Case& c : {Case{"leaving the room", &ConnectAndJoinRandom::Btn_Exit, 1, "room_name"},
                        Case{"playing again", &ConnectAndJoinRandom::Btn_Again, 1, "room_game"},
                        Case{"ending the connection", &ConnectAndJoinRandom::exitgmae, 0, "room_name"}}) {
    SCOPED_TRACE(c.way);
    auto& d = device();
    d.store().set_int("pointmax", 10);
    d.store().set_int("ads", 1);  // no interstitial on this exit
    enter_match(d);
    // A copy of the name, since the room it is read from is gone by the time of the comparison.
    const std::string first_room = d.client().room()->name;
    d.run_for(0.2);
    const double pressed = d.engine().clock().now;
    // Held weakly: a new controller may be made at the old one's address.
    const Ref<ConnectAndJoinRandom> before(ConnectAndJoinRandom::In());
    (ConnectAndJoinRandom::In()->*c.press)();
    // A new scene: the lobby, or a match scene of its own.
    ASSERT_TRUE(d.frames_until([&] { return !before && scene_name() == c.lands_in; }));
    EXPECT_EQ(d.store().get_int("pointmax"), 10 + c.earned);
    if (std::string(c.lands_in) == "room_game") {
      // Half a second is well under the two-second delay before the lobby, so a route through it
      // could not pass.
      EXPECT_LT(d.engine().clock().now - pressed, 0.5) << "no detour through the lobby";
      ASSERT_TRUE(d.frames_until([] { return ConnectAndJoinRandom::In() && ConnectAndJoinRandom::In()->hero; }));
      ASSERT_TRUE(d.client().in_room());
      EXPECT_NE(d.client().room()->name, first_room) << "the room was left (and, empty, closed)";
    }
  }
}

TEST_F(MatchTest, PlayAgainWaitsForAnInterstitialThatTheExitShows) {
  auto& d = device();
  d.store().set_int("ads", 0);  // the first exit of a launch offers it
  enter_match(d);
  d.run_for(0.2);  // it has loaded
  // Held weakly: the new match's controller may be made at the old one's address.
  const Ref<ConnectAndJoinRandom> old_controller(ConnectAndJoinRandom::In());
  ConnectAndJoinRandom::In()->Btn_Again();
  ASSERT_TRUE(d.frames_until([&] { return d.ads().full_screen() != nullptr; }));
  // Leaves time for a match that wrongly starts early to replace the scene; the old controller
  // still being alive shows that it did not.
  d.run_for(0.2);
  EXPECT_NE(d.ads().full_screen(), nullptr);
  EXPECT_TRUE(old_controller) << "the new match began under the ad";
  ASSERT_TRUE(d.frames_until([&] { return d.ads().full_screen() == nullptr; }));
  // Both conditions are needed: the old controller must be gone and a new one present, or the old
  // match could pass for the new one.
  ASSERT_TRUE(d.frames_until([&] { return ConnectAndJoinRandom::In() && !old_controller; }));
  ASSERT_TRUE(d.frames_until([] { return static_cast<bool>(ConnectAndJoinRandom::In()->hero); }));
  EXPECT_EQ(d.store().get_int("ads"), 1);
}

TEST_F(MatchTest, PauseAndResumeHandTheMasterRoleOverOnlyWhenAnotherPlayerIsPresent) {
  auto& d = device();
  enter_match(d);
  ASSERT_TRUE(d.client().is_master());
  LogCapture log;
  d.engine().deliver_pause(true);
  d.engine().deliver_pause(false);
  d.run_for(0.2);
  EXPECT_TRUE(d.client().is_master()) << "alone in the room: nothing to hand over";
  // Pausing and resuming each log one line, so a single round trip gives two.
  EXPECT_EQ(log.count("Pause"), 2u);

  // The second player runs on a thread of its own, and everything done with it goes through run.
  // The result of joining is not checked there; the wait for two players covers it.
  test::OnlineDeviceThread other(folder, test::DeviceSetup{{{"eu", service.address()}}});
  other.run([](test::OnlineDevice& o) { return o.connect_and_wait("eu") && o.client().join_random_room(); });
  ASSERT_TRUE(d.frames_until([&] { return d.client().players().size() == 2; }));
  d.engine().deliver_pause(true);
  EXPECT_EQ(log.count("Pause"), 3u);
  // No resume is delivered this time: the role has to move while this device is still paused.
  ASSERT_TRUE(d.frames_until([&] { return !d.client().is_master(); }));
  EXPECT_TRUE(other.run([](test::OnlineDevice& o) { return o.client().in_room(); }));
}

TEST_F(MatchTest, LostConnectionGoesToTheLobbyWithNetworkAndTheStartScreenWithout) {
  struct Case {
    Reachability reach;
    const char* lands_in;
  };
  folder.write("scenes/room_start.json", R"({"objects": []})");
  for (const Case c : {Case{Reachability::local_network, "room_name"}, Case{Reachability::carrier_data, "room_name"},
                       Case{Reachability::not_reachable, "room_start"}}) {
    SCOPED_TRACE(c.lands_in);
    // The override is global and outlives the device, so it is cleared after the loop. An ASSERT
    // in the loop body would return early and leave it set for later tests.
    override_internet_reachability(c.reach);
    auto& d = device();
    enter_match(d);
    ConnectAndJoinRandom::In()->exitgmae();
    EXPECT_TRUE(d.frames_until([&] { return scene_name() == c.lands_in; }));
  }
  override_internet_reachability(std::nullopt);
}

TEST_F(MatchTest, FailedConnectionIsLoggedAsAnErrorWithItsCauseAndFocusIsLogged) {
  folder.write("scenes/bare_match.json",
               R"({"objects": [{"name": "Controller", "components": [{"type": "ConnectAndJoinRandom"}]}]})");
  dev.reset();
  // Built directly because device() always passes the service's real address, and this test needs
  // one that cannot be parsed.
  dev.emplace(folder, test::DeviceSetup{{{"eu", "not an address"}}});
  ASSERT_TRUE(dev->load("bare_match"));
  LogCapture log;
  dev->client().connect("eu", "test");
  dev->engine().deliver_focus(false);
  ASSERT_TRUE(dev->frames_until([&] { return log.contains_substring("Cause: "); }));
  bool error_seen = false;
  // The wait above matches the text only, so each line is checked again for both its exact text
  // and the error level.
  for (const auto& l : log.lines()) error_seen |= (l.level == LogLevel::error && l.text == "Cause: InvalidAddress");
  EXPECT_TRUE(error_seen);
  EXPECT_TRUE(log.contains("focus"));
  EXPECT_EQ(scene_name(), "bare_match") << "a failed attempt changes nothing else";
}

}  // namespace
}  // namespace bb

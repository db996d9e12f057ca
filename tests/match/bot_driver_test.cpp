// The bot driver on the bot's owning device, with the shipped "AI01" and bot designs: the design
// built as networked parts (seen by the other device too), waypoints, sensing and aim, and the
// per-frame driving.

#include <cmath>
#include <filesystem>
#include <set>

#include "design/robot_types.hpp"
#include "match/match_options.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

struct BotFixture : MatchFixture {
  void SetUp() override {
    MatchFixture::SetUp();
    in_scene("plain");
  }
  bb::SceneObject& bot(bb::Vec3 at) { return robot("AI01", at, false, {bb::Value{"vobu321"}}); }
  // Replaces the bonuses of the bot's parts by fixed sums, once the parts have started.
  void set_speeds(Player_Control& c, float S, float R) {
    engine.frames(2);
    c.player_Addspeed = 0.0f;
    c.player_Addrotate = 0.0f;
    c.player_speed = S;
    c.player_rotate = R;
  }
  static std::size_t parts(bb::SceneObject& o) { return control(o).box->child_count(); }
  static float heading(bb::SceneObject& o) { return o.transform().euler_angles().z; }
};

// Each shipped design fits a starting budget of 120, links every block to the core (a player's
// sweep keeps them all), drives forwards, turns, and carries a gun.
TEST_F(BotFixture, EveryShippedDesignIsABuildableArmedRobot) {
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(bb::str("Car/car", n));
    const bb::Template* design = bb::load_template(bb::str("Car/car", n));
    ASSERT_NE(design, nullptr);
    bb::SceneObject& layout = bb::instantiate(*design, bb::Vec3{0.0f}, bb::identity_rotation());
    bb::SceneObject& hero = robot("Player", {0, 0, 0});
    int cost = 0;
    bool armed = false;
    std::set<std::pair<int, int>> cells{{0, 0}};
    for (const bb::Transform* child : layout.transform().children()) {
      const bb::Vec3 p = child->local_position();
      ASSERT_EQ(p.x, std::round(p.x));
      ASSERT_EQ(p.y, std::round(p.y));
      ASSERT_TRUE(cells.insert({static_cast<int>(p.x), static_cast<int>(p.y)}).second) << "two blocks on one cell";
      bb::SceneObject& block = part(hero, child->object().name().c_str(), {p.x, p.y}, child->local_euler_angles().z);
      cost += box_of(block).point;
      armed = armed || box_of(block).typebox == type_box::gun;
    }
    const std::size_t blocks = layout.transform().child_count();
    bb::destroy(layout);
    engine.run_for(0.5);  // several sweep cycles
    EXPECT_EQ(parts(hero), blocks) << "a block is not linked to the core";
    EXPECT_LE(cost, 120);
    EXPECT_TRUE(armed);
    EXPECT_GT(control(hero).speed(), 0.5f);
    EXPECT_GT(control(hero).turn_rate(), 0.5f);
    net->destroy(hero);
    engine.frames(2);
  }
}

TEST_F(BotFixture, ABotBuildsOneDesignAsNetworkedPartsThatTheOtherDeviceSees) {
  rival();
  bb::SceneObject& b = bot({10, 10, 0});
  engine.frames(3);
  const std::size_t count = parts(b);
  ASSERT_GT(count, 0u);
  for (bb::Transform* p : control(b).box->children()) {
    const auto* v = p->object().get_component<bb::NetworkView>();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->is_mine());
    EXPECT_EQ(p->object().layer(), bb::layer_index("box_kill"));
  }
  const std::int32_t id = view_id(b);
  EXPECT_TRUE(rival_until([&](bb::test::Device&) {
    bb::NetworkView* v = bb::NetworkView::find(id);
    const auto* c = v ? v->object().get_component<Player_Control>() : nullptr;
    return c && c->box && c->box->child_count() == count;
  }));
}

struct DriveCase {
  const char* what;
  float S;
  float frame_dt;
  float expected_dx_per_frame;  // along +x, the bot's facing
};

TEST_F(BotFixture, DrivesAlongItsFacingByFrameTimeTimesSpeedAtMostAUnitAFrame) {
  const DriveCase cases[] = {
      {"forwards", 3.0f, 1.0f / 60.0f, 3.0f / 60.0f},
      {"standing still, S = 0", 0.0f, 1.0f / 60.0f, 0.0f},
      {"backwards, S < 0", -3.0f, 1.0f / 60.0f, -3.0f / 60.0f},
      {"at most a unit a frame", 200.0f, 1.0f / 60.0f, 1.0f},
      {"at most a unit a frame, backwards", -200.0f, 1.0f / 60.0f, -1.0f},
  };
  float y = -40.0f;
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Far from its waypoint (the origin) straight behind it: turning leaves the facing at first.
    bb::SceneObject& b = bot({40, y += 12.0f, 0});
    set_speeds(control(b), c.S, 0.0f);
    b.transform().set_position({40, y, 0});
    control(b).AI_move = {-200.0f, y, 0.0f};
    engine.frames(1, c.frame_dt);
    const float x0 = b.transform().position().x;
    engine.frames(4, c.frame_dt);
    EXPECT_NEAR((b.transform().position().x - x0) / 4.0f, c.expected_dx_per_frame, 1e-3f);
    EXPECT_NEAR(b.transform().position().y, y, 0.1f);
    net->destroy(b);
  }
}

TEST_F(BotFixture, TurnsTowardsTheWaypointTwentyTimesMoreSlowlyThanAPlayer) {
  bb::SceneObject& b = bot({0, 0, 0});
  set_speeds(control(b), 0.0f, 2.0f);
  const bb::Vec3 p0 = b.transform().position();
  control(b).AI_move = {p0.x, 30, 0};  // a quarter turn to the left
  engine.frames(60);
  // One second at R = 2 and a factor of 0.05: a little over a tenth of the way there.
  const float h = heading(b);
  EXPECT_GT(h, 5.0f);
  EXPECT_LT(h, 15.0f);
  EXPECT_LT(glm::distance(b.transform().position(), p0), 1e-4f) << "S = 0 turns on the spot";
}

TEST_F(BotFixture, BeforeTheFirstWaypointItHeadsForTheTemplatesStartingPoint) {
  bb::SceneObject& b = bot({30, 0, 0});
  EXPECT_EQ(control(b).AI_move, bb::Vec3(0, 0, 0));
  set_speeds(control(b), 0.0f, 40.0f);
  engine.run_for(1.9);
  EXPECT_NEAR(std::abs(heading(b)), 180.0f, 8.0f) << "turned round towards (0, 0)";
  engine.run_for(0.6);
  EXPECT_NE(control(b).AI_move, bb::Vec3(0, 0, 0)) << "the first waypoint comes 2 s after set-up";
}

TEST_F(BotFixture, WaypointsAreWholePointsAndOneWithinTenUnitsIsReplacedAtTheNextCheck) {
  bb::SceneObject& b = bot({0, 0, 0});
  Player_Control& c = control(b);
  set_speeds(c, 0.0f, 0.0f);
  for (int i = 0; i < 200; ++i) {
    c.getMove();
    ASSERT_EQ(c.AI_move.x, std::floor(c.AI_move.x));
    ASSERT_GE(c.AI_move.x, -60.0f);
    ASSERT_LE(c.AI_move.y, 59.0f);
    ASSERT_EQ(c.AI_move.z, 0.0f);
  }
  engine.run_for(3.1);  // past the first timers
  c.AI_move = {50, 50, 0};
  engine.run_for(1.1);
  EXPECT_EQ(c.AI_move, bb::Vec3(50, 50, 0)) << "a far waypoint stays";
  c.AI_move = {6, -6, 0};
  engine.run_for(1.05);
  EXPECT_NE(c.AI_move, bb::Vec3(6, -6, 0)) << "a near waypoint is replaced within a second";
}

TEST_F(BotFixture, FiresAtTheNearestRobotOnceItIsFairGameAndStopsWhenItIsGone) {
  bb::SceneObject& b = bot({0, 0, 0});
  Player_Control& c = control(b);
  set_speeds(c, 0.0f, 0.0f);
  b.transform().set_position({0, 0, 0});  // back from where its own design's speed took it meanwhile
  bb::SceneObject& target = robot("Player", {8, 8, 0}, /*remote=*/true);
  const bb::Ref<bb::SceneObject> target_ref(&target);
  engine.run_for(3.0);
  EXPECT_FALSE(c.player_atk) << "a fresh player is left alone for a few seconds";
  engine.run_for(4.0);
  EXPECT_TRUE(c.player_atk);
  EXPECT_EQ(c.angel_move, 45);

  const std::int32_t id = view_id(target);
  rival().run([&](bb::test::Device& d) { return d.client.destroy(bb::NetworkView::find(id)->object()); });
  ASSERT_TRUE(pump_until([&] { return !target_ref; }));
  ASSERT_TRUE(pump_until([&] { return !c.player_atk; }, 2s));
  EXPECT_EQ(c.angel_move, 45) << "the guns keep the last aim";
}

// The few seconds a fresh player is left alone count from when its robot was made, on every
// device: a device that joins later must not give a player who has been fighting for a while a
// fresh spell of safety from its own bots.
TEST_F(BotFixture, ADeviceThatJoinsLaterCountsAPlayersSafeSpellFromItsRobotsOwnStart) {
  bb::SceneObject& mine = robot("Player", {20, 20, 0});
  engine.frames(1);
  control(mine).cancel_invoke("setScore");  // no bots of this device's own
  const std::int32_t id = view_id(mine);
  // Played for 5.5 s of real time (the room service's clock) before anyone else comes.
  const auto until = std::chrono::steady_clock::now() + 5500ms;
  while (std::chrono::steady_clock::now() < until) {
    engine.frames(1, 0.02f);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(rival_has(id));
  const float seen_alive = rival().run(
      [&](bb::test::Device&) { return control(bb::NetworkView::find(id)->object()).time_alive(); });
  EXPECT_GT(seen_alive, 5.4f) << "the joiner counts the robot's age from when it first saw it";
  EXPECT_LT(seen_alive, 7.0f);

  // The joiner's bot, parked 8 units away, fires at the old player at its first look (2 s after
  // it is made), not once a fresh spell would have run out.
  const std::int32_t bot_id = rival_makes("AI01", {28, 28, 0}, bb::identity_rotation(), {bb::Value{"vobu555"}});
  const double made = rival().run([](bb::test::Device& d) { return d.engine->clock().now; });
  ASSERT_TRUE(rival().wait_until(
      [&](bb::test::Device&) { return control(bb::NetworkView::find(bot_id)->object()).box->child_count() > 0; }));
  rival().run([&](bb::test::Device&) { park_bot(bb::NetworkView::find(bot_id)->object(), {28, 28, 0}); });
  double fired = -1.0;
  ASSERT_TRUE(rival().wait_until(
      [&](bb::test::Device& d) {
        if (!control(bb::NetworkView::find(bot_id)->object()).player_atk) return false;
        fired = d.engine->clock().now;
        return true;
      },
      10s));
  EXPECT_LT(fired - made, 3.5) << "the old player was spared as if it had just arrived";
}

// Pushed against the boundary facing out, a bot turns at its slow rate for a second, then at a
// player's rate until it is off the edge: it leaves within a few seconds, not half a minute.
TEST_F(BotFixture, ABotHeldOnTheArenaEdgeTurnsAwayWithinAFewSeconds) {
  bb::SceneObject& b = bot({74, 0, 0});
  set_speeds(control(b), 4.0f, 2.0f);
  control(b).cancel_invoke("getMove");
  b.transform().set_position_and_rotation({74, 0, 0}, bb::quat_from_z(10.0f));
  control(b).AI_move = {0, 0, 0};
  double left_after = -1.0;
  for (int frame = 0; frame < 60 * 10 && left_after < 0.0; ++frame) {
    engine.frames(1);
    if (b.transform().position().x < 70.0f) left_after = frame / 60.0;
  }
  EXPECT_GT(left_after, 0.0);
  EXPECT_LT(left_after, 6.5);  // on its slow rate alone it would still be there after 10 s
}

// An unattended run: the bot driver flies the player's own robot, which therefore never idles.
TEST_F(BotFixture, AutopilotFliesThePlayersRobot) {
  struct Autopilot {
    Autopilot() { match_options().autopilot = true; }
    ~Autopilot() { match_options().autopilot = false; }
  } on;
  bb::SceneObject& hero = robot("Player", {20, 20, 0});
  part(hero, "jet2", {-1, 0});
  part(hero, "gun1", {1, 0});
  bb::SceneObject& target = robot("AI01", {30, 20, 0}, false, {bb::Value{"vobu500"}});
  set_speeds(control(target), 0.0f, 0.0f);
  target.transform().set_position({30, 20, 0});
  engine.run_for(2.5);
  EXPECT_GT(glm::distance(hero.transform().position(), bb::Vec3(20, 20, 0)), 3.0f);
  EXPECT_NE(control(hero).AI_move, bb::Vec3(0, 0, 0));
  EXPECT_TRUE(control(hero).player_atk) << "it fires at the bot beside it";
}

// Bots of a design with no children: nothing but the core.
TEST(BotDesigns, AnEmptyDesignGivesABotWithOnlyItsCore) {
  TestAssets assets;
  namespace fs = std::filesystem;
  // A templates folder of links to the shipped ones, with every design emptied.
  const fs::path templates = assets.path() / "templates";
  fs::remove(templates);
  fs::create_directories(templates / "Car");
  for (const auto& e : fs::directory_iterator(fs::path(BB_ASSETS_DIR) / "templates"))
    if (e.path().filename() != "Car") fs::create_symlink(e.path(), templates / e.path().filename());
  for (int n = 1; n <= 18; ++n)
    std::ofstream(templates / "Car" / bb::str("car", n, ".json")) << "{\"name\": \"car" << n << "\"}";

  bb::test::LoopbackService service;
  bb::test::TestDevice engine{{.assets = assets.str(), .physics = true, .network = bb::NetworkClientOptions{}}};
  auto& net = engine.client();
  net.connect_to_address(service.address(), "1");
  const auto until = [&](const std::function<bool()>& done) { return engine.frames_until(done, 10s, 1ms); };
  ASSERT_TRUE(until([&] { return net.in_lobby(); }));
  net.create_room(bb::RoomOptions{"", 15, true, true});
  ASSERT_TRUE(until([&] { return net.in_room(); }));
  ASSERT_TRUE(engine->load_scene_now("plain"));
  bb::SceneObject* b = net.instantiate("AI01", {0, 0, 0}, bb::identity_rotation(), 0, {bb::Value{"vobu100"}});
  ASSERT_NE(b, nullptr);
  engine.run_for(2.5);
  EXPECT_EQ(b->get_component<Player_Control>()->box->child_count(), 0u);
  EXPECT_FALSE(b->destroy_pending());
}

}  // namespace
}  // namespace boxbots::test

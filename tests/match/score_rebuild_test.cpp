// Kill credit and the stored counters, the published score and ping, bot creation while the
// arena is short of robots, and the rebuild of the stored design (cost, button, timing, what
// it makes and what it skips).

#include <SDL2/SDL.h>

#include <cmath>
#include <limits>
#include <optional>

#include "match/stored_counters.hpp"
#include "match/ui_player.hpp"
#include "platform/input/input.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"

namespace boxbots::test {
namespace {

using ScoreTest = MatchFixture;

// An empty value removes the key instead of writing 0, so a row can tell a counter that was never
// stored from one stored as zero.
void store_or_delete(const char* key, std::optional<std::int32_t> value) {
  if (value)
    bb::settings().set_int(key, *value);
  else
    bb::settings().delete_key(key);
}

struct CounterCase {
  std::optional<std::int32_t> pointmax, exp;  // before the kill; nothing: absent
  std::int32_t pointmax_after, exp_after;
};

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// The rows fit this rule: a kill adds one to exp, and once that reaches pointmax / 5 in whole
// numbers, pointmax goes up by one and exp returns to 0. With pointmax 12 the threshold is 2, so
// exp 0 becomes 1, and the next kill gives pointmax 13 and exp 0. Below 10 each kill is enough.
TEST_F(ScoreTest, AKillByThePlayerStepsTheStoredCountersByPointmaxOverFiveKills) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  const std::vector<CounterCase> cases{{std::nullopt, std::nullopt, 1, 0},
                                       {0, std::nullopt, 1, 0},
                                       {0, 0, 1, 0},
                                       {4, 0, 5, 0},
                                       {9, 0, 10, 0},
                                       {10, 0, 10, 1},
                                       {10, 1, 11, 0},
                                       {12, 0, 12, 1},
                                       {12, 1, 13, 0},
                                       {14, 1, 15, 0},
                                       {15, 0, 15, 1},
                                       {15, 1, 15, 2},
                                       {15, 2, 16, 0},
                                       {15, 7, 16, 0},
                                       // At the int limits the counters stay there instead of wrapping round.
                                       {int_max, 0, int_max, 1},
                                       {int_max, int_max, int_max, 0},
                                       {0, int_max, 1, 0}};
  // The counters are set afresh for each row, but the robot is the same throughout, so its score
  // keeps adding up over the rows.
  std::int32_t score = 0;
  for (const CounterCase& c : cases) {
    store_or_delete("pointmax", c.pointmax);
    store_or_delete("exp", c.exp);
    control(me).addkill();
    score += 10;
    const std::string where = "pointmax " + (c.pointmax ? std::to_string(*c.pointmax) : "absent") + ", exp " +
                              (c.exp ? std::to_string(*c.exp) : "absent");
    // The default of -1 is no valid result here, so a key left unwritten shows up as a failure
    // instead of passing for 0.
    EXPECT_EQ(bb::settings().get_int("pointmax", -1), c.pointmax_after) << where;
    EXPECT_EQ(bb::settings().get_int("exp", -1), c.exp_after) << where;
  }
  EXPECT_EQ(control(me).player_score, score);
  // For the player's own robot the box points grow with the score, 10 a kill; the bot in a later
  // test gains score only.
  EXPECT_EQ(control(me).player_box, score);
}

TEST_F(ScoreTest, ARoomExitRaisesTheStoredBudgetUpToTheIntLimit) {
  // An absent budget counts as 0 and becomes 1, 41 becomes 42, and the largest int stays as it is.
  for (const auto& [before, after] : {std::pair{std::optional<std::int32_t>{}, 1}, std::pair{std::optional{41}, 42},
                                      std::pair{std::optional{int_max}, int_max}}) {
    store_or_delete("pointmax", before);
    count_room_exit();
    EXPECT_EQ(bb::settings().get_int("pointmax", -1), after) << (before ? *before : -1);
  }
}

TEST_F(ScoreTest, AKillRaisesOnlyABotsScoreAndNothingOnAnotherDevicesRobot) {
  in_scene("room_game");
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu1")});
  bb::SceneObject& other = robot("Player", {5, 5, 0}, /*remote=*/true);
  // The stored 3 is below the first threshold, so a kill credited to the player would have raised
  // it to 4 at once.
  bb::settings().set_int("pointmax", 3);
  control(bot).addkill();
  control(other).addkill();
  EXPECT_EQ(control(bot).player_score, 10);
  EXPECT_EQ(control(bot).player_box, 0);
  EXPECT_EQ(control(other).player_score, 0);
  EXPECT_EQ(bb::settings().get_int("pointmax"), 3);
  EXPECT_FALSE(bb::settings().has_key("exp"));
}

TEST_F(ScoreTest, SetScorePublishesTheScoreAndShowsThePing) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  control(me).player_score = 30;
  rival();
  // The ping has to be above zero first, or the checks below could pass with a value that was
  // never measured.
  ASSERT_TRUE(pump_until([&] { return net->ping_ms() > 0; }));
  control(me).setScore();
  EXPECT_EQ(control(me).ping, net->ping_ms());
  EXPECT_EQ(hud_child("ping").get_component<bb::Text>()->text, "ping:" + std::to_string(net->ping_ms()));
  const std::int32_t actor = net->local_player()->actor;
  // The score reaches the other device as a player property some time after the call, so the check
  // polls until it arrives.
  EXPECT_TRUE(rival_until([&](bb::test::Device& d) {
    const auto p = d.client.player(actor);
    return p && p->properties.contains("score") && p->properties.at("score") == 30;
  }));
}

TEST_F(ScoreTest, SetScoreMakesABotWhileFewerThanTenRobotsArePresent) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  control(me).cancel_invoke("setScore");  // called by hand here, whatever time the set-up takes
  // Seven bots, the player's robot and the remote one make nine, one short of the limit.
  for (int i = 0; i < 7; ++i) robot("AI01", {float(i), 10, 0}, false, {std::string("vobu1")});
  robot("Player", {-10, -10, 0}, /*remote=*/true);  // a remote robot counts too
  engine.frames(1);
  ASSERT_EQ(bb::find_all_with_tag("Player").size(), 9u);
  log.clear();
  control(me).setScore();  // nine: one more
  const auto robots = bb::find_all_with_tag("Player");
  ASSERT_EQ(robots.size(), 10u);
  // The new robot is taken from the end of the list, so this relies on `find_all_with_tag`
  // returning the latest one last.
  const Player_Control& made = control(*robots.back());
  EXPECT_TRUE(made.ai);
  EXPECT_TRUE(made.is_mine());
  const bb::Vec3 p = robots.back()->transform().position();
  // A bot is placed on whole coordinates from -60 to 59 on both axes.
  EXPECT_TRUE(p.x >= -60 && p.x <= 59 && p.x == std::floor(p.x)) << p.x;
  EXPECT_TRUE(p.y >= -60 && p.y <= 59 && p.y == std::floor(p.y)) << p.y;
  const std::string nick = bb::to_text(made.view()->creation_data().at(0));
  // Four letters and three digits: with a length of 7 and a number of at least 100, the number
  // lies between 100 and 999.
  ASSERT_EQ(nick.size(), 7u);
  EXPECT_EQ(nick.substr(0, 4), "vobu");
  EXPECT_GE(std::stoi(nick.substr(4)), 100);
  engine.frames(1);
  control(me).setScore();  // ten: none
  EXPECT_EQ(bb::find_all_with_tag("Player").size(), 10u);
}

// ---- Rebuild ----

struct Stored {
  const char* name;
  bb::Vec3 at;
  // The turn about z in degrees; `store_design` writes the other two angles as 0.
  float z;
};

struct RebuildTest : MatchFixture, MatchInput {
  // Writes the design as the settings hold it: the number of entries under "slot0", then one key
  // per value, such as "slot0_2px" for the x of entry 2. Values go in unchecked, which lets the
  // tests store NaN or huge numbers. Keys of a longer earlier design are not removed.
  static void store_design(const std::vector<Stored>& parts) {
    bb::SettingsStore& s = bb::settings();
    s.set_int("slot0", static_cast<std::int32_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string k = "slot0_" + std::to_string(i);
      s.set_string(k + "name", parts[i].name);
      s.set_float(k + "px", parts[i].at.x);
      s.set_float(k + "py", parts[i].at.y);
      s.set_float(k + "pz", parts[i].at.z);
      s.set_float(k + "rx", 0);
      s.set_float(k + "ry", 0);
      s.set_float(k + "rz", parts[i].z);
    }
  }
  // Finds a part by its exact name, passing over children that are already due to be destroyed;
  // null when there is none.
  static bb::SceneObject* in_box(bb::SceneObject& robot, const std::string& name) {
    for (bb::Transform* c : control(robot).box->children())
      if (c->object().name() == name && !c->object().destroy_pending()) return &c->object();
    return nullptr;
  }
  static bool button_shown() { return hud_child("rebox").active_self(); }
  static std::string caption() {
    return hud_child("rebox").transform().child(0).object().get_component<bb::Text>()->text;
  }
  // Only presses the key down. The test has to end the input frame itself, or the press would
  // still count in the next one.
  void press_f() { key(SDLK_f, true); }
};

TEST_F(RebuildTest, FRebuildsMissingPartsOneEveryHalfSecondForTwentyBoxPoints) {
  in_scene("room_game");
  // One entry for each outcome: 0 is already attached, 1 has no template, 2 and 3 are to be made,
  // and 4 has a position that is not a number.
  store_design({{"box1", {1, 0, 0}, 0},
                {"nosuchpart", {2, 0, 0}, 0},
                {"armor1", {0, 1, 0}, 90},
                {"jet2", {-1, 0, 0}, 0},
                {"box1", {std::nanf(""), 1, 0}, 0}});
  bb::SceneObject& me = robot();
  bb::SceneObject& kept = part(me, "box1", {1, 0});
  // A rebuild recognises an attached part by name, the template's name followed by the entry's
  // index, here "box1" and 0. Under another name this part would count as missing.
  kept.set_name("box10");  // entry 0 is still attached
  control(me).player_box = 5;
  engine.frames(1);
  log.clear();
  press_f();
  engine.frames(1);
  input.end_frame();  // a press lasts one frame
  const double pressed = engine->clock().now;
  EXPECT_TRUE(control(me).reBox);
  // 5 - 20 = -15: too few points do not prevent a rebuild, and the balance goes below zero.
  EXPECT_EQ(control(me).player_box, -15);
  EXPECT_FALSE(button_shown());
  EXPECT_TRUE(log.contains("rerebox"));
  EXPECT_TRUE(log.contains("box10"));
  EXPECT_EQ(control(me).box->children().size(), 1u);

  // A second start while it runs does nothing and costs nothing.
  control(me).GetReBox();
  EXPECT_EQ(control(me).player_box, -15);

  // Entry 0 was dealt with at the start; from here each half second handles one more entry,
  // skipped ones included: 1 at 0.5 s, 2 at 1.0 s, 3 at 1.5 s and 4 at 2.0 s. The routine ends at
  // 2.5 s.
  engine.run_for(0.5);
  EXPECT_TRUE(log.contains("Design entry 1 skipped: no part template 'nosuchpart'"));
  engine.run_for(0.5);
  bb::SceneObject* plate = in_box(me, "armor12");
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->transform().local_position(), (bb::Vec3{0, 1, 0}));
  EXPECT_NEAR(plate->transform().local_euler_angles().z, 90.0f, 0.01f);
  EXPECT_TRUE(box_of(*plate).ToHero);
  EXPECT_EQ(in_box(me, "jet23"), nullptr);
  engine.run_for(0.5);
  ASSERT_NE(in_box(me, "jet23"), nullptr);
  EXPECT_TRUE(control(me).reBox);
  engine.run_for(0.5);
  EXPECT_TRUE(log.contains("Design entry 4 skipped: position or angle out of range"));
  EXPECT_TRUE(control(me).reBox);
  engine.run_for(0.5);  // five entries: 2.5 s
  EXPECT_FALSE(control(me).reBox);
  // The kept box10 plus the new armor12 and jet23; the two skipped entries left nothing behind.
  EXPECT_EQ(control(me).box->children().size(), 3u);
  // The others see the rebuilt parts on the robot.
  EXPECT_TRUE(rival_until([&](bb::test::Device&) {
    const bb::NetworkView* v = bb::NetworkView::find(view_id(*in_box(me, "jet23")));
    return v && v->object().get_component<ScrBox>()->player.get() != nullptr;
  }));

  // The button stays hidden for 60 s from the start, whatever the rebuild does.
  control(me).GetReBox();
  EXPECT_EQ(control(me).player_box, -15);
  // The time left is worked out from the moment of the press, because the steps above, the wait
  // for the other device among them, may have used a varying amount.
  engine.run_for(pressed + 59.9 - engine->clock().now, 0.1f);
  EXPECT_FALSE(button_shown());
  engine.run_for(0.3, 0.1f);
  EXPECT_TRUE(button_shown());
}

TEST_F(RebuildTest, RebuildBuildsOnlyCataloguedPartsWithValuesInRange) {
  in_scene("room_game");
  // "Player" is a template that can be loaded, yet it is refused as a part. The angle 1e30 is a
  // finite number, so testing for NaN alone would let it through.
  store_design({{"Player", {1, 0, 0}, 0},
                {"box1", {std::nanf(""), 0, 0}, 0},
                {"box1", {0, 1, 0}, 1e30f},
                {"jet2", {-1, 0, 0}, 0}});
  bb::SceneObject& me = robot();
  engine.frames(1);
  control(me).GetReBox();
  // Four entries at half a second each take 2.0 s, and the extra 0.1 s lets the routine finish.
  engine.run_for(2.1);
  EXPECT_FALSE(control(me).reBox);
  ASSERT_EQ(control(me).box->children().size(), 1u);
  EXPECT_NE(in_box(me, "jet23"), nullptr);
  EXPECT_TRUE(log.contains("Design entry 0 skipped: no part template 'Player'"));
  EXPECT_TRUE(log.contains("Design entry 1 skipped: position or angle out of range"));
  EXPECT_TRUE(log.contains("Design entry 2 skipped: position or angle out of range"));
}

// With nothing to make, a rebuild would take 20 box points and the button for a minute and then
// build nothing: the button says so for a moment instead.
TEST_F(RebuildTest, WithNothingMissingTheButtonSaysSoAndNothingIsCharged) {
  struct Case {
    const char* what;
    std::vector<Stored> design;
    std::vector<std::pair<const char*, std::string>> attached;  // part, its name on the robot
  };
  // The second case has a missing entry that names no template: it does not count as something to
  // make, so the outcome is the same as with everything attached.
  const Case cases[] = {
      {"every stored part attached",
       {{"box1", {1, 0, 0}, 0}, {"box1", {2, 0, 0}, 0}},
       {{"box1", "box10"}, {"box1", "box11"}}},
      {"what is missing cannot be built", {{"box1", {1, 0, 0}, 0}, {"nosuchpart", {2, 0, 0}, 0}}, {{"box1", "box10"}}},
      {"no design stored and no default layout", {}, {}},
  };
  in_scene("room_game");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the count left by the previous case, so the last one really has no stored design.
    bb::settings().set_int("slot0", 0);
    if (!c.design.empty()) store_design(c.design);
    bb::SceneObject& me = robot();
    float x = 1.0f;
    for (const auto& [templ, name] : c.attached) part(me, templ, {x++, 0}).set_name(name);
    engine.frames(1);
    log.clear();
    control(me).GetReBox();
    EXPECT_FALSE(control(me).reBox);
    EXPECT_EQ(control(me).player_box, 0);
    EXPECT_TRUE(button_shown());
    EXPECT_FALSE(log.contains("rerebox"));
    EXPECT_EQ(caption(), "NOTHING TO REBUILD");
    // The message outlasts 1.9 s after a press and is gone 2.1 s after the latest one. The second
    // press starts the time again, so at 3.8 s from the first press it still shows.
    engine.run_for(1.9);
    control(me).GetReBox();  // a second press keeps the button's own caption to come back
    engine.run_for(1.9);
    EXPECT_EQ(caption(), "NOTHING TO REBUILD");
    engine.run_for(0.2);
    EXPECT_EQ(caption(), "REBUILD");
    EXPECT_EQ(control(me).box->children().size(), c.attached.size()) << "nothing made";

    // Gone before the caption is back: the next robot's button reads as its own.
    control(me).GetReBox();
    // The robot goes while its message is still up, so the caption has to be restored without the
    // robot's own timer running out.
    net->destroy(me);
    engine.frames(2);
    EXPECT_EQ(caption(), "REBUILD");
  }
}

TEST_F(RebuildTest, NothingStartsWhileTheButtonIsHidden) {
  in_scene("room_game");
  // The design has a part to make, so the hidden button is the only thing that can stop the
  // rebuild; the unchanged caption shows it stops before the message too.
  store_design({{"box1", {1, 0, 0}, 0}});
  bb::SceneObject& me = robot();
  engine.frames(1);
  hud_child("rebox").set_active(false);
  control(me).GetReBox();
  EXPECT_FALSE(control(me).reBox);
  EXPECT_EQ(control(me).player_box, 0);
  EXPECT_EQ(caption(), "REBUILD");
}

TEST_F(RebuildTest, TheRebuildButtonIsGoneWithTheRobotAndTheRoutineWithIt) {
  in_scene("room_game");
  store_design({{"box1", {1, 0, 0}, 0}, {"box1", {2, 0, 0}, 0}, {"box1", {3, 0, 0}, 0}});
  bb::SceneObject& me = robot();
  engine.frames(1);
  UI_Player::In()->rebxx();
  engine.frames(1);
  // The routine must be running before the robot is destroyed, or the checks below would prove
  // nothing.
  ASSERT_TRUE(control(me).reBox);
  net->destroy(me);
  // Long enough for all three entries, which would be handled at 0, 0.5 and 1.0 s.
  engine.run_for(1.6);  // no part is made for a robot that is gone
  EXPECT_TRUE(bb::find_all_with_tag("Player").empty());
  // A part made without a robot would have no container to hang under, so it is looked for among
  // the scene's roots.
  for (bb::SceneObject* o : engine->roots()) EXPECT_EQ(o->get_component<ScrBox>(), nullptr) << o->name();
  // There is no check after this call; the test passes if it returns normally with no robot
  // present.
  UI_Player::In()->rebxx();  // and the button does nothing
}

}  // namespace
}  // namespace boxbots::test

// Robot parts on their owner's device: attachment through creation data, bonuses, the
// connectivity sweep's attachment rules and timing over the physics point queries, debris and
// the editor refund.

#include "match/editor_budget.hpp"
#include "platform/core/registry.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/physics/rigid_body.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

using PartTest = MatchFixture;

// Long enough for several sweep cycles of a four-sided core (one cycle is five 0.01 s steps,
// at least a frame each).
constexpr double settle = 0.3;

// One block of a layout: its template, its grid place relative to the core at 0,0 and its turn in
// degrees, counter-clockwise when positive. survives says whether it should still be there once
// the sweep has gone round a few times.
struct Placed {
  const char* templ;
  bb::Vec2 at;
  float z;
  bool survives;
};
// A robot's blocks and a phrase for the rule they try. The phrase goes into failure messages; the
// generated test names use the index, as GoogleTest allows no spaces in them.
struct SweepCase {
  const char* what;
  std::vector<Placed> parts;
};

// GoogleTest finds this by the argument's type and prints the parameter with it; otherwise a
// failing case would be shown as raw bytes.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.what; }

class SweepRules : public MatchFixture, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepRules, KeepsExactlyTheBlocksLinkedThroughSidesFacingEachOther) {
  bb::SceneObject& r = robot();
  std::vector<bb::Ref<bb::SceneObject>> made;
  // All blocks go on before the engine runs, so a removal step judges the whole layout and not a
  // half-built one. Refs are kept because some blocks are destroyed before they are looked at.
  for (const Placed& p : GetParam().parts) made.emplace_back(&part(r, p.templ, p.at, p.z));
  engine.run_for(settle);
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Placed& p = GetParam().parts[i];
    EXPECT_EQ(alive(made[i]), p.survives) << GetParam().what << ": " << p.templ << " at " << p.at.x << "," << p.at.y;
  }
}

// box1 links on all sides, box4 up and down only, armor1 through its left side only, jet3 right.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SweepRules,
    ::testing::Values(
        SweepCase{"four-sided block beside the core", {{"box1", {1, 0}, 0, true}}},
        SweepCase{"block's side towards the core is not an attachment side", {{"armor1", {-1, 0}, 0, false}}},
        SweepCase{"neighbour's side does not reach the block",
                  {{"box4", {0, 1}, 0, true}, {"jet3", {-1, 1}, 0, false}}},
        SweepCase{"two-sided block beside the core through a side it lacks", {{"box4", {1, 0}, 0, false}}},
        SweepCase{"chain of three", {{"box1", {1, 0}, 0, true}, {"box1", {2, 0}, 0, true}, {"box1", {3, 0}, 0, true}}},
        SweepCase{"block's sides reach another block but not the one the walk came from",
                  {{"box4", {1, 0}, 0, false}, {"box1", {1, 1}, 0, false}}},
        SweepCase{"touching only at a corner", {{"box1", {1, 1}, 0, false}}},
        SweepCase{"quarter turn counter-clockwise turns the left side down onto the core",
                  {{"armor1", {0, 1}, 90, true}}},
        SweepCase{"quarter turn clockwise turns the left side away", {{"armor1", {0, 1}, -90, false}}},
        SweepCase{"half turn points the left side right, at the core", {{"armor1", {-1, 0}, 180, true}}},
        SweepCase{"chain broken by a one-sided middle block",
                  {{"box1", {1, 0}, 0, true}, {"box4", {2, 0}, 0, false}, {"box1", {3, 0}, 0, false}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PartTest, CutOffTailGoesAtTheEndOfTheFirstCycleAfterItsLinkIsDestroyed) {
  bb::SceneObject& r = robot();
  bb::SceneObject& a = part(r, "box1", {1, 0});
  bb::Ref<bb::SceneObject> b(&part(r, "box1", {2, 0}));
  engine.run_for(settle);
  // Shows that b held on through a, so that its loss below can be put down to a's going.
  ASSERT_TRUE(alive(b));
  net->destroy(a);
  engine.frames(1);  // a is removed at the end of this frame
  // Losing a does not take b along in the same frame. It stays until a cycle has cleared the
  // flags, walked out from the core without reaching it and come to its removal step.
  ASSERT_FALSE(b.get() == nullptr);
  engine.run_for(0.2);  // two cycles at most
  EXPECT_FALSE(alive(b));
}

TEST_F(PartTest, BlockCreatedMidCycleSurvivesThatCycleButNotTheNext) {
  bb::SceneObject& r = robot();
  // linked shows where the sweep is: its ToHero goes false when a cycle clears the flags and true
  // again when the walk from the core reaches it.
  ScrBox& linked = box_of(part(r, "box1", {1, 0}));
  engine.run_for(settle);
  // Step until the sweep has just cleared the flags: the next removal step belongs to this cycle.
  for (int i = 0; i < 10 && linked.ToHero; ++i) engine.frames(1);
  // The loop above also ends after ten frames without a clear, which would make the rest
  // meaningless.
  ASSERT_FALSE(linked.ToHero);
  // A new block's ToHero starts out true and this cycle's clearing is already past, so loose
  // carries the flag through the coming removal step. Its one attachment side is the left, away
  // from the core, so once the next cycle clears the flag no walk sets it again.
  bb::Ref<bb::SceneObject> loose(&part(r, "armor1", {-1, 0}));
  // Run to the start of the next cycle: this cycle's removal step has run by then.
  engine.frames(1);
  // Without the frame stepped just before, this loop could stop at once on the clear found
  // earlier.
  for (int i = 0; i < 10 && linked.ToHero; ++i) engine.frames(1);
  ASSERT_FALSE(linked.ToHero);
  EXPECT_TRUE(alive(loose));
  // Five steps of 0.01 s make 0.05 s; three times that leaves room for frames longer than a step.
  engine.run_for(0.15);
  EXPECT_FALSE(alive(loose));
}

TEST_F(PartTest, RebuildingKeepsCutOffBlocksUntilACycleEndsWithoutIt) {
  bb::SceneObject& r = robot();
  // Set before the block exists, so no removal step can come in between. Without the flag this
  // placement loses the block within settle.
  control(r).reBox = true;
  bb::Ref<bb::SceneObject> loose(&part(r, "armor1", {-1, 0}));
  engine.run_for(settle);
  EXPECT_TRUE(alive(loose));
  control(r).reBox = false;
  engine.run_for(0.15);
  EXPECT_FALSE(alive(loose));
}

TEST_F(PartTest, BotsAreNeverSwept) {
  bb::SceneObject& bot = robot("AI01", {10, 0, 0});
  // The same placement costs a player's robot the block, so its survival here comes from the robot
  // being a bot.
  bb::Ref<bb::SceneObject> bot_loose(&part(bot, "armor1", {-1, 0}));
  engine.run_for(settle);
  EXPECT_TRUE(alive(bot_loose));
  // A sweep that merely spared the block would have left the flag cleared, as no walk could reach
  // it.
  EXPECT_TRUE(box_of(*bot_loose).ToHero);
}

TEST_F(PartTest, BonusesAddOnTheOwnerAndComeOffWhenABlockGoes) {
  bb::SceneObject& r = robot();
  bb::SceneObject& jet = part(r, "jet2", {-1, 0});   // +1.8 speed, +0.1 turn
  part(r, "box2", {1, 0});                           // -0.2 speed, -0.05 turn
  bb::SceneObject& bot = robot("AI01", {10, 0, 0});  // its core: +0.5, +0.2
  part(bot, "jet2", {-1, 0});
  engine.frames(2);  // the bot's own design is made when the bot starts, and starts a frame later
  // A player's core adds nothing of its own; a bot's core does.
  EXPECT_NEAR(control(r).player_Addspeed, 1.6f, 1e-5f);
  // The player's sums are 1.8 - 0.2 = 1.6 for speed and 0.1 - 0.05 = 0.05 for turn.
  EXPECT_NEAR(control(r).player_Addrotate, 0.05f, 1e-5f);
  // The bot's own design is on it too.
  float design_speed = 0.0f, design_turn = 0.0f;
  // The container's children include the jet2 added above as well as the design's blocks, but not
  // the core, whose 0.5 and 0.2 are added separately below.
  for (bb::Transform* block : control(bot).box->children()) {
    design_speed += box_of(block->object()).addSpeed;
    design_turn += box_of(block->object()).addRotate;
  }
  EXPECT_NEAR(control(bot).player_Addspeed, 0.5f + design_speed, 1e-4f);
  EXPECT_NEAR(control(bot).player_Addrotate, 0.2f + design_turn, 1e-4f);
  net->destroy(jet);
  engine.frames(1);
  // Taking the jet's share back leaves box2's alone: 1.6 - 1.8 = -0.2, and 0.05 - 0.1 = -0.05. The
  // totals may go below zero.
  EXPECT_NEAR(control(r).player_Addspeed, -0.2f, 1e-5f);
  EXPECT_NEAR(control(r).player_Addrotate, -0.05f, 1e-5f);
}

TEST_F(PartTest, PartsHangUnderTheirRobotsContainerAtTheirDesignPlace) {
  bb::SceneObject& r = robot("Player", {30, 40, 0});
  bb::SceneObject& gun = part(r, "gun1", {2, 0}, 90);
  EXPECT_EQ(gun.transform().parent(), control(r).box.get());
  EXPECT_EQ(box_of(gun).player.get(), &r);
  // The robot's 30,40 plus the design place 2,0 gives 32,40; the block's own quarter turn does not
  // move it.
  EXPECT_NEAR(gun.transform().position().x, 32.0f, 1e-5f);
  EXPECT_NEAR(gun.transform().position().y, 40.0f, 1e-5f);
  EXPECT_EQ(box_of(r).player.get(), &r);  // the core is its own robot
}

TEST_F(PartTest, PartWhoseRobotIsUnknownStaysAloneAndAddsNothing) {
  // The creation data tells a part its robot. None goes by 999 here, so the part becomes its own
  // player and stays a root object.
  bb::SceneObject* stray = net->instantiate("jet2", {5, 5, 0}, bb::identity_rotation(), 0, {bb::Value{999}});
  ASSERT_NE(stray, nullptr);
  engine.frames(1);
  EXPECT_EQ(box_of(*stray).player.get(), stray);
  EXPECT_EQ(stray->transform().parent(), nullptr);
}

TEST_F(PartTest, StartTakesTheBareTemplateName) {
  bb::SceneObject& r = robot();
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {{"jet1(Clone)", "jet1"}, {"  box1 (Clone)(Clone) ", "box1"}, {" gun1 ", "gun1"}, {"armor1", "armor1"}};
  std::vector<bb::SceneObject*> made;
  for (const Case& c : cases) {
    // The size is read before the new element goes in, so the blocks stand at x = 1, 2, 3 and 4: a
    // linked chain that the sweep leaves alone, which keeps the raw pointers valid.
    made.push_back(&part(r, "box1", {static_cast<float>(made.size()) + 1.0f, 0}));
    // Start comes with the next frame, so it meets these names. From the second one it has to drop
    // both suffixes and the spaces around them.
    made.back()->set_name(c.given);
  }
  engine.frames(1);
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->name(), cases[i].expected);
}

TEST_F(PartTest, DeBoxJoinsTheRobotAgainOrLetsGoAndDestroysAnOwnedPart) {
  bb::SceneObject& r = robot();
  bb::SceneObject& p = part(r, "box1", {1, 0});
  // Cuts the part off by hand, so that the parent checked below can come from deBox alone.
  p.transform().set_parent(nullptr, false);
  box_of(p).deBox();
  EXPECT_EQ(p.transform().parent(), control(r).box.get());

  bb::SceneObject* stray = net->instantiate("box1", {5, 5, 0}, bb::identity_rotation(), 0, {bb::Value{999}});
  // Here there is no robot to join. No frame runs before the checks, so player is let go within
  // the call while the object still exists, marked for destruction.
  box_of(*stray).deBox();
  EXPECT_FALSE(box_of(*stray).player);
  EXPECT_TRUE(stray->destroy_pending());
}

TEST_F(PartTest, DebrisInTheMatchShowsTheSpriteOfBodyAndGunBlocksOnlyAndGoesAfterASecond) {
  in_scene("room_game");
  bb::SceneObject& r = robot();
  struct Case {
    const char* part;
    const char* debris_sprite;
  } cases[] = {{"box1", "block/box"}, {"gun1", "block/gun_base"}, {"jet1", "fx/debris0"}, {"armor1", "fx/debris0"}};
  // The order of destruction matters: debris[i] is matched with cases[i] below. The separate x
  // places, 1 to 4, confirm the match.
  for (int i = 0; i < 4; ++i) net->destroy(part(r, cases[i].part, {static_cast<float>(i + 1), 0}));
  engine.frames(1);
  std::vector<bb::SceneObject*> debris;
  for (bb::SceneObject* o : engine->roots())
    if (o->name() == "Eff_box") debris.push_back(o);
  // Stops the test here on a wrong count, since the next loop indexes four entries.
  ASSERT_EQ(debris.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto* shown = debris[i]->get_component<bb::SpriteRenderer>();
    ASSERT_TRUE(shown && shown->sprite());
    EXPECT_EQ(shown->sprite()->name, cases[i].debris_sprite) << cases[i].part;
    const bb::Vec2 v = debris[i]->get_component<bb::RigidBody>()->velocity();
    EXPECT_LE(glm::length(v), 7.0f + 1e-4f);
    // The debris may already have flown for a frame; at the top speed of 7, 0.2 units is about
    // 0.03 s of flight.
    EXPECT_NEAR(debris[i]->transform().position().x, static_cast<float>(i + 1), 0.2f);
  }
  engine.run_for(1.05);
  std::size_t left = 0;
  for (bb::SceneObject* o : engine->roots()) left += o->name() == "Eff_box";
  EXPECT_EQ(left, 0u);
}

// Stands in for the editor's point account. Starting at 10, it would drop to 2 if both 4-point
// parts were refunded, and to 6 for one.
struct Budget : EditorBudget {
  std::int32_t in_use = 10;
  void refund(std::int32_t point) override { in_use -= point; }
};

TEST_F(PartTest, EditorRefundsADestroyedBlockButNotOnQuit) {
  in_scene("room_craft");
  Budget budget;
  // Makes budget the account in use while installed is in scope. Being declared after budget, it
  // is taken down before it.
  const bb::Provision<EditorBudget> installed(budget);
  // Parts in the editor are plain local objects.
  bb::SceneObject& gun = bb::instantiate(*bb::load_template("gun2"), {1, 0, 0}, bb::identity_rotation());  // 4 points
  bb::SceneObject& plate = bb::instantiate(*bb::load_template("armor2"), {-1, 0, 0}, bb::identity_rotation());  // 4
  engine.frames(1);
  bb::destroy(gun);
  engine.frames(1);
  EXPECT_EQ(budget.in_use, 6);
  // From this notice on, a destroyed block returns no points, so plate's 4 stay in use.
  engine->deliver_quit();
  bb::destroy(plate);
  engine.frames(1);
  EXPECT_EQ(budget.in_use, 6);
}

}  // namespace
}  // namespace boxbots::test

// Guns, projectiles, jets and hits with the shipped robot, part and shot templates: fire timing
// from the fire flag, turret easing, shot layers on each device, shots' life and end effects,
// the exhaust threshold, damage on every device with destruction only by the owner, kill
// credit across devices, same-step hits and the fastest shot against a one-unit block.

#include <SDL2/SDL.h>

#include <cmath>
#include <set>

#include "match/gun_control.hpp"
#include "match/hit_flash.hpp"
#include "match/kill_ledger.hpp"
#include "match/scr_amm.hpp"
#include "match/scr_jet.hpp"
#include "match/ui_player.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/template.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/physics/rigid_body.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"

namespace boxbots::test {
namespace {

// The shot tests find their projectiles by tag or by root name, because a gun hands back no
// reference to what it fires. The input half supplies the keys and the pointer; bots have no keys,
// so tests set their fire flag directly.
struct CombatFixture : MatchFixture, MatchInput {
  // The fire key (left control) held or let go.
  void hold_fire(bool on) { key(SDLK_LCTRL, on); }
  // Dereferences without a check, so pass the gun block itself, not the robot that carries it.
  static Gun_Control& gun(bb::SceneObject& o) { return *o.get_component<Gun_Control>(); }
  // Relies on the turret being the first child of the gun template; reordering that template's
  // children would make the aim tests measure something else.
  static bb::Transform& turret(bb::SceneObject& gun_block) { return gun_block.transform().child(0); }
  static std::vector<bb::SceneObject*> shots() { return bb::find_all_with_tag("Amm"); }
  // Looks at root objects and leaves out those already marked for destruction, so a count taken in
  // the same frame as a removal is not one too high.
  static std::vector<bb::SceneObject*> roots_named(const std::string& name) {
    std::vector<bb::SceneObject*> out;
    for (bb::SceneObject* o : bb::Engine::current().roots())
      if (o->name() == name && !o->destroy_pending()) out.push_back(o);
    return out;
  }
  static std::string layer_name(const bb::SceneObject& o) { return bb::layer_name(o.layer()); }

  // A shipped shot at rest at `at`, as if `shooter`'s gun had just fired it.
  bb::SceneObject& shot_at(bb::Vec3 at, bb::SceneObject* shooter, float atk, const char* templ = "shot1") {
    // Skips the gun entirely: the shooter and the damage, which a gun would fill in, are set here
    // by hand. A null shooter leaves the reference empty, which is how the tests stand in for a
    // robot that is gone.
    bb::SceneObject& s = bb::instantiate(*bb::load_template(templ), at, bb::identity_rotation());
    ScrAmm& amm = *s.get_component<ScrAmm>();
    amm.player_ref.reset(shooter);
    amm.atk = atk;
    return s;
  }
  // A robot of this device's, far from everything, to fire the shots of the hit tests (its
  // owner's nickname is "me").
  bb::SceneObject& make_shooter() { return robot("Player", {30, 30, 0}); }
};

// ---- Fire timing ----

struct TimingCase {
  // One gun setting: reload and dt are both in seconds, dt being the length of the frames the
  // engine is stepped by.
  const char* what;
  float reload;
  float dt;
};
// GoogleTest finds this overload by argument lookup and prints the description for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.what; }

class FireTiming : public CombatFixture, public ::testing::WithParamInterface<TimingCase> {};

// Steps one frame at a time and notes the clock whenever a shot with an unknown id turns up.
// Firing times are therefore known to the frame, and the gaps between them can be held against the
// reload.
TEST_P(FireTiming, FirstShotAtOnceThenEachFirstFramePastTheReloadNeverTwiceInAFrame) {
  const TimingCase& c = GetParam();
  in_scene("room_game");
  bb::SceneObject& r = robot();
  bb::SceneObject& g = part(r, "gun1", {1, 0});
  engine.frames(2, c.dt);
  // Overrides the template's value after two frames, so the same gun block serves all the timings
  // in the table.
  gun(g).reload = c.reload;
  std::set<std::uint64_t> seen;
  std::vector<double> fired;
  hold_fire(true);
  const double start = engine->clock().now;
  while (engine->clock().now < start + 1.9) {
    engine.frames(1, c.dt);
    int fresh = 0;
    // The second member of insert's result is true only for an id not seen before, so the sum
    // counts new shots and ignores those still flying from earlier frames.
    for (bb::SceneObject* s : shots()) fresh += seen.insert(s->id()).second;
    ASSERT_LE(fresh, 1) << c.what << " at " << engine->clock().now;
    if (fresh) fired.push_back(engine->clock().now);
  }
  ASSERT_GE(fired.size(), 2u);
  // The clock was read before the first frame, which then moves it on by dt. A shot at start + dt
  // thus means the gun fired in the very first frame with the key held.
  EXPECT_NEAR(fired[0], start + c.dt, 1e-6) << c.what;
  for (std::size_t i = 1; i < fired.size(); ++i) {
    const double gap = fired[i] - fired[i - 1];
    // A shot waits for the first frame past the reload, so the gap may exceed it by up to one
    // frame. With 0.15 s at 30 frames a second the bounds are 0.15 and 0.183 s, which only five
    // frames (0.167 s) satisfy; with no reload they leave exactly one frame.
    EXPECT_GT(gap, c.reload) << c.what << " shot " << i;
    EXPECT_LE(gap, c.reload + c.dt + 1e-6) << c.what << " shot " << i;
  }
  // Released for longer than the reload, the next shot leaves on the first frame pressed.
  hold_fire(false);
  engine.run_for(c.reload + 0.2, c.dt);
  // Marks whatever is still in the scene as seen, so that the count after the next press holds
  // nothing but the shot fired by that press.
  for (bb::SceneObject* s : shots()) seen.insert(s->id());
  hold_fire(true);
  engine.frames(1, c.dt);
  int fresh = 0;
  for (bb::SceneObject* s : shots()) fresh += seen.insert(s->id()).second;
  EXPECT_EQ(fresh, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Reloads, FireTiming,
                         ::testing::Values(TimingCase{"half a second at 60 frames", 0.5f, 1.0f / 60.0f},
                                           TimingCase{"half a second at 10 frames", 0.5f, 0.1f},
                                           TimingCase{"the rapid gun's reload at 30 frames", 0.15f, 1.0f / 30.0f},
                                           TimingCase{"no reload: one shot a frame", 0.0f, 1.0f / 60.0f}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CombatFixture, GunFiresOnlyOnceItsBlockIsAttachedToARobot) {
  in_scene("room_game");
  // A gun block made with no robot to join stays off, like the template.
  bb::SceneObject* loose = net->instantiate("gun1", {5, 5, 0}, bb::identity_rotation(), 0, {std::int32_t{424242}});
  // The instantiation data of a part carries the view id of the robot it joins. No robot here has
  // the id 424242, so the block exists but stays unattached.
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(gun(*loose).enabled());
  bb::SceneObject& r = robot();
  EXPECT_TRUE(gun(part(r, "gun2", {1, 0})).enabled());
}

// ---- Turret ----

struct AimCase {
  float dt;
  float expected_z;  // degrees after one frame towards 90 from 0
};

// The fire key is never pressed here, so the turning comes from the aim alone. Each round uses a
// new gun block whose turret starts at 0 degrees.
TEST_F(CombatFixture, TurretEasesTowardsTheAimWithTheFlagOff) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  // Factor 7 x dt of the normalised interpolation from 0 to 90 degrees (frames are capped at
  // 0.1 s, so the jump at 1/7 s never comes).
  for (const AimCase c : {AimCase{1.0f / 60.0f, 9.77f}, AimCase{0.1f, 63.84f}}) {
    bb::SceneObject& g = part(me, "gun1", {1, 0});
    point_at({6, 0, 0});
    engine.frames(1);
    // The robot stands at the origin, so pointing at (6, 0) is an aim of 0 degrees and (0, 6) one
    // of 90. Both asserts pin the starting state, without which the one-frame angle below would
    // mean nothing.
    ASSERT_EQ(control(me).angel_move, 0);
    ASSERT_NEAR(turret(g).euler_angles().z, 0.0f, 0.01f);
    point_at({0, 6, 0});
    engine.frames(1, c.dt);
    ASSERT_EQ(control(me).angel_move, 90);
    // At 60 frames the factor is 7/60 = 0.117. Blending the quaternions of 0 and 90 degrees gives
    // w = 0.966 and z = 0.0825, and twice the arctangent of z/w is 9.77 degrees. A plain linear
    // blend of the angles would give 10.5.
    EXPECT_NEAR(turret(g).euler_angles().z, c.expected_z, 0.05f) << "dt " << c.dt;
    engine.run_for(1.0);
    EXPECT_NEAR(turret(g).euler_angles().z, 90.0f, 0.1f);
    EXPECT_TRUE(shots().empty());
    // The next round needs a turret that has not already turned to 90 degrees, so the block goes
    // and the aim is brought back to 0.
    net->destroy(g);
    point_at({6, 0, 0});
    engine.frames(1);
  }
}

// ---- Shots: layers, life and end effect ----

TEST_F(CombatFixture, ShotLayersFollowWhoOwnsTheFiringRobotOnEachDevice) {
  // Layers are chosen separately on each device, so the same firing bot is looked at from both
  // sides, first as the other device's robot and then with robots owned here.
  in_scene("room_game");
  // A bot of the other device's, firing: the other device keeps its shots on the template's
  // layer, this device puts its copies on "amm_kill".
  const std::int32_t bot_id = rival_makes("AI01", {-20, -20, 0}, bb::identity_rotation(), {std::string("vobu7")});
  still_rival_bot(bot_id, {-20, -20, 0});
  rival_makes("gun1", {1, 0, 0}, bb::identity_rotation(), {bot_id});
  // The flag is set on the owning device, inside its own world; the lookup by view id is needed
  // because object references do not carry across devices.
  rival().run([&](bb::test::Device&) {
    bb::NetworkView::find(bot_id)->object().get_component<Player_Control>()->player_atk = true;
  });
  arrived(bot_id);
  ASSERT_TRUE(pump_until([&] { return !shots().empty(); }));
  for (bb::SceneObject* s : shots()) EXPECT_EQ(layer_name(*s), "amm_kill");
  EXPECT_TRUE(rival_until([](bb::test::Device&) {
    // Runs in the other device's world, where the tag search finds that device's own shots. The
    // empty check must come first, since own[0] is read right after it.
    const auto own = bb::find_all_with_tag("Amm");
    return !own.empty() && bb::layer_name(own[0]->layer()) == "projectile";
  }));
  // Ceasefire and wait: the later check expects exactly two shots, so none of the rival bot's may
  // be left on this device.
  rival().run([&](bb::test::Device&) {
    bb::NetworkView::find(bot_id)->object().get_component<Player_Control>()->player_atk = false;
  });
  ASSERT_TRUE(pump_until([&] { return shots().empty(); }));  // this device's copies expire

  // This device's own player and its own bot keep the template's layer.
  bb::SceneObject& me = robot("Player", {20, 20, 0});
  // Both robots get the same gun template, so the damage read from the player's gun is also what
  // the bot's shot must carry.
  const float atk = gun(part(me, "gun3", {1, 0})).atk;
  bb::SceneObject& bot = still_bot({20, -20, 0}, "vobu8");
  part(bot, "gun3", {1, 0});
  engine.frames(1);
  ASSERT_TRUE(shots().empty());
  // The player fires through the key and the bot through its flag. One frame then yields one shot
  // from each, whichever way the firing was triggered.
  hold_fire(true);
  control(bot).player_atk = true;
  engine.frames(1);
  ASSERT_EQ(shots().size(), 2u);
  for (bb::SceneObject* s : shots()) {
    EXPECT_EQ(layer_name(*s), "projectile");
    EXPECT_EQ(s->get_component<ScrAmm>()->atk, atk);
  }
}

TEST_F(CombatFixture, ShotFliesFromTheMuzzleUnderTheHolderAndLeavesItsEffectWhenItExpires) {
  in_scene("room_game");
  bb::SceneObject& r = robot();
  bb::SceneObject& g = part(r, "gun4", {1, 0});
  engine.frames(1);
  hold_fire(true);
  engine.frames(1);
  // Letting go after a single frame leaves exactly one shot to follow.
  hold_fire(false);
  ASSERT_EQ(shots().size(), 1u);
  // A reference that empties with its object is needed here, because the test goes on asking about
  // the shot after it has expired.
  bb::Ref<bb::SceneObject> shot(shots()[0]);
  const ScrAmm& amm = *shot->get_component<ScrAmm>();
  EXPECT_EQ(amm.player_ref.get(), &r);
  EXPECT_EQ(amm.atk, gun(g).atk);
  // Copied out, since the component is gone by the time the speed is used to bound the distance to
  // the end effect.
  const float speed = amm.speed;
  EXPECT_GT(speed, 0.0f);
  // Placed at the muzzle, turned like the turret before this frame's aim step.
  EXPECT_NEAR(glm::distance(shot->transform().position(), g.transform().position()), 0.6f, 1e-4f);
  const bb::Vec3 right = shot->transform().right();
  engine.frames(1);  // starts: under the holder, moving along its right axis at the template's speed
  EXPECT_EQ(shot->transform().parent(), &bb::find_with_tag("AmmMap")->transform());
  const bb::Vec2 v = shot->get_component<bb::RigidBody>()->velocity();
  EXPECT_NEAR(v.x, right.x * speed, 1e-3f);
  EXPECT_NEAR(v.y, right.y * speed, 1e-3f);
  EXPECT_TRUE(roots_named("Eff_shot").empty());

  engine.run_for(1.9);
  ASSERT_TRUE(alive(shot));
  bb::Vec3 last = shot->transform().position();
  // The position is stored before each frame, so `last` ends up as the final place the shot was
  // seen in.
  while (alive(shot)) {
    last = shot->transform().position();
    engine.frames(1);
  }
  const auto effects = roots_named("Eff_shot");
  ASSERT_EQ(effects.size(), 1u);
  // The shot can still move during the frame in which it expires, so the effect may lie up to one
  // physics step of travel beyond the last stored position.
  EXPECT_LT(glm::distance(effects[0]->transform().position(), last), speed * bb::TimeState::fixed_delta + 0.01f);
  engine.run_for(1.05);
  EXPECT_TRUE(roots_named("Eff_shot").empty());
}

// ---- Jets ----

TEST_F(CombatFixture, ExhaustPlaysOnlyAboveAMeasuredSpeedOfOne) {
  in_scene("room_game");
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu2")});
  bb::SceneObject& jet = part(bot, "jet2", {-1, 0});
  bb::ParticleSystem& exhaust = *jet.get_component<ScrJet>()->ps;
  engine.frames(1);
  // The order matters: a speed of exactly 1 comes once from silence and once while the exhaust is
  // playing. Both must end silent, so the limit is exclusive and the same in both directions.
  for (const auto& [speed, playing] : std::vector<std::pair<float, bool>>{
           {0.0f, false}, {1.0f, false}, {1.01f, true}, {6.0f, true}, {1.0f, false}, {3.0f, true}, {0.0f, false}}) {
    control(bot).dispSpeed = speed;
    engine.frames(2);  // at least one physics step
    EXPECT_EQ(exhaust.is_playing(), playing) << "measured speed " << speed;
  }
}

// ---- Hits ----

enum class Victim { local_human, local_bot, remote_human };
enum class Target { core, block };
// Whose shot it is: that of another robot of this device, of the struck robot itself, or of no
// robot at all, the last being an empty reference.
enum class Shooter { other, itself, gone };

// One row of the hit table. The rows are filled by position and end in five booleans, so a field
// added or moved among them shifts their meaning without a compile error.
struct HitCase {
  const char* what;
  Victim victim;
  Target target;
  Shooter shooter;
  float atk;
  float hp_after;  // of the struck part, on this device
  bool part_alive, robot_alive, shot_alive, end_panel, credited;
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.what; }

class Hits : public CombatFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(Hits, DamageOnEveryDeviceDestructionByTheOwner) {
  const HitCase& c = GetParam();
  in_scene("room_game");
  bb::SceneObject& shooter = make_shooter();
  bb::SceneObject& victim = c.victim == Victim::local_human ? robot("Player", {0, 0, 0})
                            : c.victim == Victim::local_bot ? robot("AI01", {0, 0, 0}, false, {std::string("vobu9")})
                                                            : robot("Player", {0, 0, 0}, /*remote=*/true);
  const bb::Ref<bb::SceneObject> victim_ref(&victim);
  const bb::Ref<bb::SceneObject> block(&part(victim, "box1", {1, 0}));  // 10 hit points
  engine.frames(2);
  bb::SceneObject& struck = c.target == Target::core ? victim : *block;
  const bb::Vec3 at = struck.transform().position();
  bb::SceneObject* by = c.shooter == Shooter::other ? &shooter : c.shooter == Shooter::itself ? &victim : nullptr;
  const bb::Ref<bb::SceneObject> shot(&shot_at(at, by, c.atk));
  const bb::Ref<ScrBox> struck_part(&box_of(struck));
  engine.frames(2);

  if (struck_part) {
    EXPECT_FLOAT_EQ(struck_part->hp, c.hp_after) << c.what;
  }
  EXPECT_EQ(alive(c.target == Target::core ? victim_ref : block), c.part_alive) << c.what;
  EXPECT_EQ(alive(victim_ref), c.robot_alive) << c.what;
  EXPECT_EQ(alive(shot), c.shot_alive) << c.what;
  if (!c.shot_alive) {
    EXPECT_EQ(roots_named("Eff_shot").size(), 1u) << c.what << ": the end effect on a hit";
  }
  if (c.hp_after < 10.0f && c.part_alive && struck_part) {
    const HitFlash* flash = struck.get_component<HitFlash>();
    ASSERT_NE(flash, nullptr) << c.what;
    EXPECT_GT(flash->damage(), 0.0f);
  }
  EXPECT_EQ(control(shooter).player_score, c.credited ? 10 : 0) << c.what;
  engine.run_for(2.1);
  EXPECT_EQ(UI_Player::In()->panel_end->active_self(), c.end_panel) << c.what;
  if (c.end_panel) {
    EXPECT_EQ(bb::find_object("hud/end/account")->get_component<bb::Text>()->text,
              "Destroyed by me\n0 kills · 0 score · 0 items · 0:00 alive\nBlocks shot off 0 · cut off 0 · lost with "
              "the core 1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hits,
    ::testing::Values(HitCase{"a robot's own shot does nothing and flies on", Victim::local_human, Target::block,
                              Shooter::itself, 50, 10, true, true, true, false, false},
                      HitCase{"a shot whose robot is gone does nothing", Victim::local_human, Target::block,
                              Shooter::gone, 50, 10, true, true, true, false, false},
                      HitCase{"a hit above zero costs hit points and takes only the shot", Victim::local_human,
                              Target::block, Shooter::other, 4, 6, true, true, false, false, false},
                      HitCase{"a block at zero goes alone", Victim::local_human, Target::block, Shooter::other, 10, 0,
                              false, true, false, false, false},
                      HitCase{"the core of the player's robot: all goes, the end panel follows", Victim::local_human,
                              Target::core, Shooter::other, 30, 0, false, false, false, true, true},
                      HitCase{"the core of a bot of this device: all goes, no end panel", Victim::local_bot,
                              Target::core, Shooter::other, 40, -10, false, false, false, false, true},
                      HitCase{"another device's robot loses hit points here but only its owner destroys it",
                              Victim::remote_human, Target::block, Shooter::other, 12, -2, true, true, false, false,
                              false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CombatFixture, KillCreditReachesTheShootersDeviceAndEveryDeviceShowsTheKill) {
  in_scene("room_game");
  const std::int32_t rival_robot = rival_makes("Player", {-30, -30, 0}, bb::identity_rotation(), {});
  bb::SceneObject& shooter = arrived(rival_robot);
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu123")});
  const bb::Ref<bb::SceneObject> bot_ref(&bot);
  const bb::Ref<bb::SceneObject> plate(&part(bot, "armor1", {0, 1}, 90));
  const std::int32_t plate_id = view_id(*plate);
  engine.frames(2);
  shot_at(bot.transform().position(), &shooter, 100);
  engine.frames(2);
  EXPECT_FALSE(alive(bot_ref));
  EXPECT_FALSE(alive(plate));
  EXPECT_EQ(control(shooter).player_score, 0);  // a remote robot gains nothing here
  EXPECT_EQ(bb::find_object("hud/notice")->get_component<bb::Text>()->text, "rival destroyed vobu123");
  // On the shooter's own device its player gains score, box points and the stored counters.
  EXPECT_TRUE(rival_until([&](bb::test::Device&) {
    const bb::NetworkView* v = bb::NetworkView::find(rival_robot);
    return v && v->object().get_component<Player_Control>()->player_score == 10;
  }));
  EXPECT_TRUE(rival_has(plate_id, false));
  // Exactly once, on both devices: nothing more comes, and neither ledger refused anything.
  engine.run_for(KillLedger::window + 0.1);
  EXPECT_EQ(KillLedger::here().refused(), 0u);
  rival().run([&](bb::test::Device& d) {
    d.engine.run_for(KillLedger::window + 0.1);
    const Player_Control& credited = *bb::NetworkView::find(rival_robot)->object().get_component<Player_Control>();
    EXPECT_EQ(credited.player_score, 10);
    EXPECT_EQ(credited.player_box, 10);
    EXPECT_EQ(bb::settings().get_int("pointmax", -1), 1);
    EXPECT_EQ(bb::settings().get_int("exp", -1), 0);
    EXPECT_EQ(KillLedger::here().refused(), 0u);
  });
  // The notice line goes after a few seconds.
  engine.run_for(4.1);
  EXPECT_EQ(bb::find_object("hud/notice")->get_component<bb::Text>()->text, "");
}

TEST_F(CombatFixture, HitsInOneStepOnTheCoreAndAnotherBlockCreditTheShooterOnce) {
  in_scene("room_game");
  bb::SceneObject& shooter = make_shooter();
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu9")});
  const bb::Ref<bb::SceneObject> bot_ref(&bot);
  bb::SceneObject& block = part(bot, "box1", {1, 0});
  const bb::Ref<bb::SceneObject> block_ref(&block);
  engine.frames(2);
  // Three deadly shots wait for the same physics step, two on the core and one on the block. A
  // score of 10 rather than 20 shows that the second core hit is not credited again.
  shot_at(bot.transform().position(), &shooter, 100);
  shot_at(bot.transform().position() + bb::Vec3{0.1f, 0, 0}, &shooter, 100);
  shot_at(block.transform().position(), &shooter, 100);
  // Cleared just before the hits, so that only what they cause is searched for errors.
  log.clear();
  engine.frames(3);
  EXPECT_FALSE(alive(bot_ref));
  EXPECT_FALSE(alive(block_ref));
  EXPECT_EQ(control(shooter).player_score, 10);
  for (const auto& line : log.lines()) EXPECT_NE(line.level, bb::LogLevel::error) << line.text;
}

// The shooter's own device destroys its robot while this device's kill credit is on its way: the
// call finds no robot there, and neither device complains.
TEST_F(CombatFixture, AShooterGoneBeforeItsCreditArrivesGetsNothingAndNothingComplains) {
  in_scene("room_game");
  const std::int32_t rival_robot = rival_makes("Player", {-30, -30, 0}, bb::identity_rotation(), {});
  bb::SceneObject& shooter = arrived(rival_robot);
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu9")});
  const std::int32_t bot_id = view_id(bot);
  engine.frames(2);
  log.clear();
  // Starts a race on purpose: the removal of the shooter travels here while the shot strikes the
  // bot. Either may come first, and the test accepts both.
  rival().run([&](bb::test::Device& d) { d.client.destroy(bb::NetworkView::find(rival_robot)->object()); });
  shot_at(bot.transform().position(), &shooter, 100);
  engine.frames(1, bb::TimeState::fixed_delta);  // the hit, unless the destruction came first
  EXPECT_TRUE(pump_until([&] { return bb::NetworkView::find(rival_robot) == nullptr; }));
  // Which side won the race is read from the bot. The other device must then agree, with the bot
  // gone there if it was killed here and present if not.
  const bool killed = bb::NetworkView::find(bot_id) == nullptr;
  EXPECT_TRUE(rival_has(bot_id, !killed));
  // Gives late messages time to arrive, so that a complaint about the missing robot would be in
  // the log before it is read.
  engine.run_for(0.2);
  for (const auto& line : log.lines()) EXPECT_LT(line.level, bb::LogLevel::warn) << line.text;
}

TEST_F(CombatFixture, EndPanelTellsWhatWasShotOffAndCutOff) {
  in_scene("room_game");
  bb::SceneObject& shooter = make_shooter();
  bb::SceneObject& me = robot("Player", {0, 0, 0});
  bb::SceneObject& link = part(me, "box1", {1, 0});
  part(me, "box1", {2, 0});  // hangs on `link` only
  part(me, "box1", {0, 1});
  engine.run_for(0.3);
  shot_at(link.transform().position(), &shooter, 10);
  engine.run_for(0.3);  // the sweep drops the block beyond
  EXPECT_EQ(control(me).blocks_shot_off, 1);
  EXPECT_EQ(control(me).blocks_cut_off, 1);
  shot_at(me.transform().position(), &shooter, 30);
  engine.run_for(2.1);
  EXPECT_TRUE(UI_Player::In()->panel_end->active_self());
  EXPECT_EQ(bb::find_object("hud/end/account")->get_component<bb::Text>()->text,
            "Destroyed by me\n0 kills · 0 score · 0 items · 0:00 alive\nBlocks shot off 1 · cut off 1 · lost with the "
            "core 1");
}

// The fastest shipped shot against a one-unit block, from several directions and at up to five
// times its speed: the physics step must not let it pass between two overlap checks.
TEST_F(CombatFixture, FastestShippedShotHitsAOneUnitBlockFromEveryAngle) {
  in_scene("room_game");
  const char* fastest = nullptr;
  float top = 0.0f;
  for (const char* name : {"shot1", "shot2", "shot3", "shot4"}) {
    bb::SceneObject& probe = bb::instantiate(*bb::load_template(name), {0, 0, 0}, bb::identity_rotation());
    if (const float s = probe.get_component<ScrAmm>()->speed; s > top) {
      top = s;
      fastest = name;
    }
    bb::destroy(probe);
  }
  ASSERT_NE(fastest, nullptr);
  bb::SceneObject& shooter = make_shooter();
  for (const float speed : {top, 2.0f * top, 5.0f * top})
    for (const float angle : {0.0f, 13.0f, 30.0f, 45.0f, 60.0f, 77.0f, 90.0f, 135.0f, 180.0f, 225.0f, 301.0f}) {
      bb::SceneObject& target = robot("Player", {0, 0, 0});
      engine.frames(2);
      // No bots join while it runs: one in a shot's way would take the hit.
      for (bb::SceneObject* r : {&shooter, &target}) control(*r).cancel_invoke("setScore");
      const float before = box_of(target).hp;
      const bb::Vec3 dir{std::cos(angle * bb::deg_to_rad), std::sin(angle * bb::deg_to_rad), 0.0f};
      bb::SceneObject& s = shot_at(-dir * 7.0f, &shooter, 1.0f, fastest);
      s.get_component<bb::RigidBody>()->set_velocity(bb::Vec2{dir.x, dir.y} * speed);
      engine.run_for(0.5, 0.02f);
      EXPECT_FLOAT_EQ(box_of(target).hp, before - 1.0f)
          << fastest << " at " << angle << " degrees, " << speed << " u/s";
      bb::destroy(target);
      engine.frames(1);
    }
}

// ---- Sound ----

TEST_F(CombatFixture, ShotsHitsBlockLossAndAKillAreHeardAndALeftSceneIsSilent) {
  auto& audio = attach_silent_audio(engine.engine());
  ASSERT_TRUE(audio.device_open());
  // Hides the fixture's log of the same name and captures from before the scene loads, so the last
  // check covers all the sounds asked for in this test.
  bb::LogCapture log;
  in_scene("room_game");
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  part(mine, "gun2", {1, 0});
  engine.frames(2);
  hold_fire(true);
  engine.frames(3);
  hold_fire(false);
  // At least one rather than exactly one, as the key is held for three frames and the gun may fire
  // again.
  EXPECT_GE(audio.effects_started("shot_gun2"), 1u);

  bb::SceneObject& bot = robot("AI01", {0, 4, 0}, false, {std::string("vobu9")});
  bb::SceneObject& block = part(bot, "box1", {1, 4});  // 10 hit points
  engine.frames(2);
  shot_at(block.transform().position(), &mine, 10);
  engine.frames(2);
  EXPECT_GE(audio.effects_started("hit"), 1u);
  EXPECT_EQ(audio.effects_started("block_loss"), 1u);
  // 40 is more than the 30 hit points of a core, so this single shot destroys the robot.
  shot_at(bot.transform().position(), &mine, 40);
  engine.frames(2);
  EXPECT_EQ(audio.effects_started("robot_destroyed"), 1u);

  // Leaving the match takes every block and robot with it, without a sound.
  const std::uint64_t before = audio.effects_started();
  in_scene("plain");
  EXPECT_EQ(audio.effects_started(), before);
  EXPECT_FALSE(log.contains_substring("audio: no effect named"));
}

}  // namespace
}  // namespace boxbots::test

// Arena items on one device: the spawner's fill and top-up, where items land, who a pick-up
// credits, and the three decoration behaviours.

#include <cmath>
#include <set>

#include "match/control_map.hpp"
#include "match/scr_amm.hpp"
#include "match/scr_box_rnd.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

// The assets are declared before the engine because its options read their path. The scenes are
// written in the constructor body, which is early enough since each test loads its own scene
// later. The fixed seed makes the random draws repeatable.
struct ArenaFixture : ::testing::Test {
  TestAssets assets;
  bb::test::TestDevice engine{{.assets = assets.str(), .seed = 7, .physics = true}};
  ArenaFixture() {
    // A holder away from the origin shows that items keep their numbers as local values.
    assets.scene("holder_only", R"([{"name": "holder", "tag": "BoxMapp", "position": [3, -2, 0]}])");
    assets.scene("spawner", R"([{"name": "holder", "tag": "BoxMapp"},
                                {"name": "spawner", "components": [{"type": "Control_Map"}]}])");
    // Something solid that is neither a robot nor a projectile.
    assets.scene("crate", R"([{"name": "holder", "tag": "BoxMapp"}, {"name": "shots", "tag": "AmmMap"},
      {"name": "crate", "tag": "Crate", "position": [20, 20, 0],
       "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [1, 1]}]}])");
  }
  static std::size_t items() { return bb::find_all_with_tag("BoxI").size(); }
  // Parents the item without keeping its world position, so p becomes its local position. In the
  // "crate" scene the holder sits at the origin and the two agree. A holder tagged "BoxMapp" must
  // already be loaded.
  static bb::SceneObject& item_at(bb::Vec3 p) {
    bb::SceneObject& o = bb::instantiate(*bb::load_template("BoxI"), p, bb::identity_rotation());
    o.transform().set_parent(&bb::find_with_tag("BoxMapp")->transform(), false);
    return o;
  }
};

TEST_F(ArenaFixture, ItemsLandOnWholePointsFromMinus70To69UnderTheHolder) {
  ASSERT_TRUE(engine->load_scene_now("holder_only"));
  bb::Transform& holder = bb::find_with_tag("BoxMapp")->transform();
  std::set<int> xs, ys;
  // With even draws, 3000 items miss a given one of the 140 values with a chance of about 5 in 10
  // billion, so the exact ends and the full count can be demanded.
  for (int i = 0; i < 3000; ++i) {
    bb::SceneObject* o = Control_Map::create_item();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->transform().parent(), &holder);
    const bb::Vec3 p = o->transform().local_position();
    ASSERT_EQ(p.x, std::floor(p.x));
    ASSERT_EQ(p.y, std::floor(p.y));
    ASSERT_EQ(p.z, 0.0f);
    xs.insert(static_cast<int>(p.x));
    ys.insert(static_cast<int>(p.y));
  }
  for (const std::set<int>* s : {&xs, &ys}) {
    EXPECT_EQ(*s->begin(), -70);
    EXPECT_EQ(*s->rbegin(), 69);
    // Whole numbers, ends at -70 and 69 and 140 distinct values together leave no gap in the
    // range.
    EXPECT_EQ(s->size(), 140u);
  }
}

TEST_F(ArenaFixture, SpawnerFillsFiftyOneAtOnceAndTopsUpToAHundredOneASecond) {
  ASSERT_TRUE(engine->load_scene_now("spawner"));
  engine.frames(1);
  EXPECT_EQ(items(), 51u);
  // 51 plus one a second gives about 97 after 46 s. The bounds leave room for where the passes
  // fall, yet still show that the cap is not reached early. Four more seconds cover the remaining
  // items.
  engine.run_for(46.0);
  EXPECT_GE(items(), 95u);
  EXPECT_LT(items(), 100u);
  engine.run_for(4.0);
  EXPECT_EQ(items(), 100u);
  engine.run_for(10.0);
  EXPECT_EQ(items(), 100u) << "the cap holds";

  // One item collected at the cap is replaced at the next pass, within a second.
  bb::destroy(*bb::find_with_tag("BoxI"));
  // The frame lets the destruction take effect before counting. The 1.05 s that follow are just
  // longer than the interval, so they must contain a pass.
  engine.frames(1);
  EXPECT_EQ(items(), 99u);
  engine.run_for(1.05);
  EXPECT_EQ(items(), 100u);
}

TEST_F(ArenaFixture, TouchingAnItemCreditsTheRobotAndSparksWhereItLay) {
  ASSERT_TRUE(engine->load_scene_now("crate"));
  bb::Ref<bb::SceneObject> item(&item_at({5, 5, 0}));
  bb::SceneObject& robot = bb::instantiate(*bb::load_template("Player"), {5.6f, 5, 0}, bb::identity_rotation());
  auto& control = *robot.get_component<Player_Control>();
  // Starts at 4 so that the expected 5 proves the pick-up adds to the count and does not overwrite
  // it.
  control.player_box = 4;
  engine.frames(3);
  EXPECT_FALSE(item);
  EXPECT_EQ(control.player_box, 5);
  EXPECT_EQ(control.player_score, 1);
  bb::SceneObject* spark = bb::find_object("Eff_item");
  ASSERT_NE(spark, nullptr);
  // The item lay at x = 5 and the robot stands at 5.6, so this tells the two places apart.
  EXPECT_FLOAT_EQ(spark->transform().position().x, 5.0f);
  engine.run_for(1.1);
  EXPECT_EQ(bb::find_object("Eff_item"), nullptr) << "the effect goes after 1 s";
}

TEST_F(ArenaFixture, APickUpChimesNearTheCameraAndNotFarFromIt) {
  auto& audio = attach_silent_audio(engine.engine());
  ASSERT_TRUE(audio.device_open());
  ASSERT_TRUE(engine->load_scene_now("crate"));
  bb::SceneObject& eye = bb::create_object("eye");
  eye.set_tag("MainCamera");
  eye.transform().set_position({0, 0, -10});
  eye.add_component<bb::Camera>().set_size(10);
  struct Case {
    bb::Vec3 at;
    std::uint64_t chimes;
  };
  // The far item is expected to vanish as well, so its silence comes from distance and not from a
  // missed pick-up.
  for (const Case& c : {Case{{60, -60, 0}, 0}, Case{{5, 5, 0}, 1}}) {
    // The counter keeps running across cases, so only the difference belongs to this one.
    const std::uint64_t before = audio.effects_started("pickup");
    bb::Ref<bb::SceneObject> item(&item_at(c.at));
    bb::Ref<bb::SceneObject> robot(
        &bb::instantiate(*bb::load_template("Player"), c.at + bb::Vec3{0.6f, 0, 0}, bb::identity_rotation()));
    engine.frames(3);
    EXPECT_FALSE(item) << c.at.x;
    EXPECT_EQ(audio.effects_started("pickup") - before, c.chimes) << c.at.x;
    // Removed, with a frame to let it go, so that the first robot plays no part in the second
    // case.
    bb::destroy(*robot);
    engine.frames(1);
  }
}

TEST_F(ArenaFixture, ABlockOfTheRobotCollectsForItsRoot) {
  ASSERT_TRUE(engine->load_scene_now("crate"));
  bb::SceneObject& robot = bb::instantiate(*bb::load_template("Player"), {-10, 0, 0}, bb::identity_rotation());
  bb::SceneObject& block = bb::instantiate(*bb::load_template("box1"), {-8, 0, 0}, bb::identity_rotation());
  // Keeps the world position, so the block stays at x = -8, two units from the robot's centre. The
  // item is then laid half a unit above the block, so the touch goes through the block while the
  // credit is read from the robot.
  block.transform().set_parent(robot.get_component<Player_Control>()->box.get(), true);
  engine.frames(2);
  bb::Ref<bb::SceneObject> item(&item_at({-8, 0.5f, 0}));
  engine.frames(3);
  EXPECT_FALSE(item);
  EXPECT_EQ(robot.get_component<Player_Control>()->player_box, 1);
}

// A shot flying through two items collects both for its robot and flies on; a shot whose robot
// is gone still takes the item, crediting nobody.
TEST_F(ArenaFixture, ShootingAnItemCreditsTheShootersRobotAndTheShotFliesOn) {
  ASSERT_TRUE(engine->load_scene_now("crate"));
  // Parked far from both lanes, so it cannot touch an item itself and any credit must come through
  // the shot.
  bb::SceneObject& robot = bb::instantiate(*bb::load_template("Player"), {-30, -30, 0}, bb::identity_rotation());
  bb::Ref<bb::SceneObject> first(&item_at({4, 0, 0}));
  bb::Ref<bb::SceneObject> second(&item_at({8, 0, 0}));
  bb::Ref<bb::SceneObject> orphan_item(&item_at({4, 10, 0}));
  struct Shot {
    bb::Ref<bb::SceneObject> object;
    // The shooter is set right after creation, before any frame can bring a contact. Passing null
    // makes a shot whose robot is gone.
    Shot(bb::Vec3 at, bb::SceneObject* by) {
      bb::SceneObject& s = bb::instantiate(*bb::load_template("shot1"), at, bb::identity_rotation());
      s.get_component<ScrAmm>()->player_ref.reset(by);
      s.get_component<bb::RigidBody>()->set_velocity({10.0f, 0.0f});
      object.reset(&s);
    }
  };
  const Shot shot({0, 0, 0}, &robot);
  const Shot orphan({0, 10, 0}, nullptr);
  // At 10 units a second the shot ends near x = 10, beyond the items at 4 and 8. Had either
  // stopped it, it could not pass 9.
  engine.run_for(1.0, 0.02f);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(orphan_item);
  ASSERT_TRUE(shot.object) << "items do not stop shots";
  EXPECT_GT(shot.object->transform().position().x, 9.0f);
  EXPECT_TRUE(orphan.object);
  const auto& control = *robot.get_component<Player_Control>();
  // Exactly 2: the item taken by the orphan shot must not be counted here.
  EXPECT_EQ(control.player_box, 2);
  EXPECT_EQ(control.player_score, 2);
}

TEST_F(ArenaFixture, OtherSolidObjectsLeaveTheItem) {
  ASSERT_TRUE(engine->load_scene_now("crate"));
  // The crate is one unit wide around (20, 20), so its top edge is at y = 20.5 and the item's
  // centre lies right on it. The two are in contact from the start.
  bb::Ref<bb::SceneObject> item(&item_at({20, 20.5f, 0}));
  engine.frames(5);
  ASSERT_TRUE(item);
  // A destruction that was only queued in the last frame would leave the reference valid, so it is
  // ruled out separately.
  EXPECT_FALSE(item->destroy_pending());
}

TEST_F(ArenaFixture, RandomLookUsesOnlyTheFirstFiveSpritesAndFifteenAngles) {
  assets.scene("looks", R"([])");
  ASSERT_TRUE(engine->load_scene_now("looks"));
  std::set<std::string> sprites;
  std::set<int> angles;
  for (int i = 0; i < 400; ++i) {
    bb::SceneObject& o = bb::create_object("deco");
    o.transform().set_euler_angles({0, 0, 0});
    o.add_component<bb::SpriteRenderer>();
    auto& rnd = o.add_component<scr_BoxRnd>();
    // Seven sprites and twenty angles are offered, more than may be used, so a pick beyond the
    // first five or the first fifteen would show up in the sets. The angles are 0, 10, 20 and so
    // on, which puts the fifteenth at 140.
    rnd.spriteSet = {"item/crate0", "item/crate1", "item/crate2", "item/crate3", "item/crate4", "item/gem", "fx/spark"};
    for (int a = 0; a < 20; ++a) rnd.num.push_back(a * 10);
    // The lists are filled before this frame, the first one the component lives through, and the
    // look is read after it.
    engine.frames(1);
    sprites.insert(o.get_component<bb::SpriteRenderer>()->sprite()->name);
    angles.insert(static_cast<int>(std::lround(bb::wrap_degrees(o.transform().euler_angles().z))));
    bb::destroy(o);
  }
  EXPECT_EQ(sprites,
            (std::set<std::string>{"item/crate0", "item/crate1", "item/crate2", "item/crate3", "item/crate4"}));
  EXPECT_EQ(angles.size(), 15u);
  EXPECT_EQ(*angles.rbegin(), 140);
}

TEST_F(ArenaFixture, SpinIsFiveDegreesPerFrameWhateverTheFrameTime) {
  assets.scene("spin", R"([{"name": "beacon", "rotation": 10, "components": [{"type": "ScrRot"}]}])");
  ASSERT_TRUE(engine->load_scene_now("spin"));
  bb::Transform& t = bb::find_object("beacon")->transform();
  // Six frames add 30 degrees to the starting 10. The next six last three times as long and must
  // still add 30; a spin tied to time would add 90.
  engine.frames(6, 1.0f / 60.0f);
  EXPECT_NEAR(t.euler_angles().z, 40.0f, 0.01f);
  engine.frames(6, 1.0f / 20.0f);
  EXPECT_NEAR(t.euler_angles().z, 70.0f, 0.01f);
}

TEST_F(ArenaFixture, MirrorFlipsEveryFrameAndRestsOneFrameEveryOneAndAHalfSeconds) {
  assets.scene("flip", R"([{"name": "lamp", "scale": [1, 2, 1], "components": [{"type": "scr_ro2"}]}])");
  ASSERT_TRUE(engine->load_scene_now("flip"));
  bb::Transform& t = bb::find_object("lamp")->transform();
  std::vector<int> rests;
  float before = t.local_scale().y;
  // Rests fall near frames 75 and 151, and a third would come near 227, so 200 frames hold exactly
  // two.
  for (int frame = 1; frame <= 200; ++frame) {
    engine.frames(1, 1.0f / 50.0f);
    const float now = t.local_scale().y;
    ASSERT_EQ(std::abs(now), 2.0f);
    // A flip changes the sign of y, so an unchanged value marks a frame without one. The size of 2
    // must survive each flip.
    if (now == before) rests.push_back(frame);
    before = now;
  }
  // At 50 frames a second the count reaches 1.5 s on the 75th frame after each rest.
  ASSERT_EQ(rests.size(), 2u);
  // The margin of one frame allows for rounding when steps of 0.02 s are summed up to 1.5 s.
  EXPECT_NEAR(rests[0], 75, 1);
  EXPECT_NEAR(rests[1] - rests[0], 76, 1);
}

}  // namespace
}  // namespace boxbots::test

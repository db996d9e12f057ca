// Point and circle queries: cell edges, quarter turns, masks, inactive objects, ordering, and the
// range sensor built on them.

#include <optional>
#include <string>

#include "tests/platform/physics/physics_fixture.hpp"

namespace bb::test {
namespace {

using QueriesTest = PhysicsTest;

std::string name_of(const Collider* c) { return c ? c->object().name() : "none"; }

std::vector<std::string> names_of(const std::vector<Collider*>& cs) {
  std::vector<std::string> out;
  for (const Collider* c : cs) out.push_back(name_of(c));
  return out;
}

TEST_F(QueriesTest, PointQueriesOnAUnitGridHitAndMissAtCellEdges) {
  // A 3 x 3 grid of unit cells under a moved parent, like the editor's grid; cells named "x,y"
  // by their local coordinates, created row by row.
  SceneObject& grid = object("grid", {10.0f, 20.0f});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      BoxCollider& cell = box(std::to_string(x) + "," + std::to_string(y), {float(x), float(y)}, &grid.transform());
      cell.object().set_layer(layer("grid"));
    }
  const LayerMask cells = mask("grid");
  struct Case {
    Vec2 local;
    const char* one;  // overlap_point
    std::size_t all;  // how many overlap_point_all finds
  };
  const Case cases[] = {
      {{1.0f, 1.0f}, "1,1", 1},      {{0.49f, 1.0f}, "0,1", 1},    {{0.51f, 1.0f}, "1,1", 1},
      {{0.5f, 1.0f}, "0,1", 2},   // shared edge: both cells; the tie goes to the first made
      {{0.5f, 0.5f}, "0,0", 4},   // shared corner of four cells
      {{-0.5f, 0.0f}, "0,0", 1},  // outer edge is inside
      {{2.5f, 2.5f}, "2,2", 1},   // outer corner is inside
      {{-0.5001f, 0.0f}, "none", 0}, {{2.5f, 2.5001f}, "none", 0}, {{1.0f, -0.6f}, "none", 0},
  };
  for (const Case& c : cases) {
    const Vec2 p = c.local + Vec2(10.0f, 20.0f);
    SCOPED_TRACE(std::to_string(c.local.x) + ", " + std::to_string(c.local.y));
    EXPECT_EQ(name_of(overlap_point(p, cells)), c.one);
    EXPECT_EQ(overlap_point_all(p, cells).size(), c.all);
    EXPECT_EQ(overlap_point(p, mask("block")), nullptr);  // other layers are not looked at
  }
}

TEST_F(QueriesTest, QuarterTurnsOfABlockOrItsRobotMoveItsEdgesExactly) {
  // A 1 x 3 block one unit right of its robot's origin at (10, 0); then a quarter turn of the
  // block itself or of the whole robot.
  struct Case {
    const char* name;
    bool turn_block;
    std::vector<Vec2> hits;
    std::vector<Vec2> misses;
  };
  const Case cases[] = {
      {"block turned",
       true,
       {{12.5f, 0.0f}, {9.5f, 0.0f}, {11.0f, 0.5f}, {12.5f, -0.5f}},
       {{12.5001f, 0.0f}, {11.0f, 0.5001f}, {11.0f, 1.0f}}},
      {"robot turned",
       false,
       {{8.5f, 1.0f}, {11.5f, 1.0f}, {10.0f, 0.5f}, {10.0f, 1.5f}},
       {{8.4999f, 1.0f}, {10.0f, 0.4999f}, {11.0f, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject& robot = object("robot", {10.0f, 0.0f});
    body(robot);
    BoxCollider& block = box("block", {1.0f, 0.0f}, &robot.transform(), {1.0f, 3.0f});
    block.object().set_layer(layer("block"));
    step();
    const LayerMask blocks = mask("block");
    EXPECT_EQ(overlap_point({11.0f, 1.0f}, blocks), &block);  // before the turn
    Transform& turned = c.turn_block ? block.transform() : robot.transform();
    turned.set_local_rotation(quat_from_z(90.0f));
    step();
    for (Vec2 p : c.hits) EXPECT_EQ(overlap_point(p, blocks), &block) << p.x << ", " << p.y;
    for (Vec2 p : c.misses) EXPECT_EQ(overlap_point(p, blocks), nullptr) << p.x << ", " << p.y;
    destroy(robot);
    step();
  }
}

TEST_F(QueriesTest, TransformMovesAreSeenByTheNextQueryNearThem) {
  // A block moved with its robot in the same phase as a query that already synced.
  SceneObject& robot = object("robot", {0.0f, 0.0f});
  body(robot);
  BoxCollider& block = box("block", {1.0f, 0.0f}, &robot.transform());
  step();
  EXPECT_EQ(overlap_point({1.0f, 0.0f}, all_layers), &block);
  robot.transform().set_position({0.3f, 0.0f, 0.0f});
  EXPECT_EQ(overlap_point({1.55f, 0.0f}, all_layers), &block);
  EXPECT_EQ(overlap_point({0.75f, 0.0f}, all_layers), nullptr);
}

TEST_F(QueriesTest, DefaultMaskLeavesOutTheIgnoredLayerAndInactiveObjectsAreNeverFound) {
  BoxCollider& seen = box("seen", {0.0f, 0.0f});
  BoxCollider& ignored = box("ignored", {0.0f, 0.0f});
  ignored.object().set_layer(layer("ignore_raycast"));
  BoxCollider& off = box("off", {0.0f, 0.0f});
  off.object().set_active(false);
  BoxCollider& disabled = box("disabled", {0.0f, 0.0f});
  disabled.set_enabled(false);
  SceneObject& parent = object("parent", {0.0f, 0.0f});
  box("child", {0.0f, 0.0f}, &parent.transform());
  parent.set_active(false);

  EXPECT_EQ(default_query_mask(), all_layers & ~mask("ignore_raycast"));
  EXPECT_EQ(names_of(overlap_point_all({0.0f, 0.0f})), std::vector<std::string>{"seen"});
  EXPECT_EQ(overlap_point_all({0.0f, 0.0f}, all_layers).size(), 2u);

  // Deactivation and destruction are seen at once, without a step.
  seen.object().set_active(false);
  EXPECT_TRUE(overlap_point_all({0.0f, 0.0f}).empty());
  seen.object().set_active(true);
  parent.set_active(true);
  EXPECT_EQ(overlap_point_all({0.0f, 0.0f}).size(), 2u);
  destroy(seen.object());
  EXPECT_EQ(names_of(overlap_point_all({0.0f, 0.0f})), std::vector<std::string>{"child"});
  step();
  EXPECT_EQ(names_of(overlap_point_all({0.0f, 0.0f})), std::vector<std::string>{"child"});
}

TEST_F(QueriesTest, CircleQueryFindsShapesWithinTheRadiusNearestFirst) {
  box("far box", {5.0f, 0.0f});                                                      // nearest point at 4.5
  box("edge box", {0.0f, 3.5f});                                                     // nearest point at exactly 3
  box("near box", {-2.0f, 0.0f});                                                    // nearest point at 1.5
  object("circle", {0.0f, -2.0f}).add_component<CircleCollider>().set_radius(1.0f);  // at 1
  box("under", {0.0f, 0.0f}, nullptr, {0.5f, 0.5f});                                 // contains the centre
  box("outside", {0.0f, 3.6f}, nullptr, {1.0f, 1.0f});                               // at 3.1
  EXPECT_EQ(names_of(overlap_circle({0.0f, 0.0f}, 3.0f, all_layers)),
            (std::vector<std::string>{"under", "circle", "near box", "edge box"}));
  EXPECT_TRUE(overlap_circle({0.0f, 0.0f}, -1.0f, all_layers).empty());
}

TEST_F(QueriesTest, RangeSensorReportsTheNearestOtherBodyOnItsLayers) {
  SceneObject& bot = object("bot", {0.0f, 0.0f});
  body(bot);
  bot.add_component<BoxCollider>();
  bot.set_layer(layer("box_kill"));
  box("own block", {1.0f, 0.0f}, &bot.transform()).object().set_layer(layer("box_kill"));
  auto& sensor = bot.add_component<RangeSensor>();
  sensor.set_range(5.0f);
  sensor.set_layers(mask("robot") | mask("box_kill"));

  SceneObject& enemy = object("enemy", {-4.0f, 0.0f});  // nearest point at 3.5
  body(enemy);
  enemy.set_layer(layer("robot"));
  box("enemy block", {0.0f, 0.0f}, &enemy.transform()).object().set_layer(layer("block"));
  enemy.add_component<BoxCollider>();
  SceneObject& hidden = object("hidden", {0.0f, 3.0f});
  body(hidden).object().add_component<BoxCollider>();
  hidden.set_layer(layer("robot"));
  hidden.set_active(false);
  box("item", {0.0f, -2.0f}).object().set_layer(layer("item"));

  EXPECT_TRUE(sensor.detect());
  EXPECT_EQ(sensor.nearest_object(), &enemy);
  EXPECT_EQ(sensor.nearest_collider()->object().name(), "enemy");

  hidden.set_active(true);
  EXPECT_TRUE(sensor.detect());
  EXPECT_EQ(sensor.nearest_object(), &hidden);

  hidden.set_active(false);
  enemy.transform().set_position({-5.5f, 0.0f, 0.0f});  // nearest point at exactly 5
  step();
  EXPECT_TRUE(sensor.detect());
  enemy.transform().set_position({-5.6f, 0.0f, 0.0f});
  step();
  EXPECT_FALSE(sensor.detect());
  EXPECT_EQ(sensor.nearest_object(), nullptr);
}

}  // namespace
}  // namespace bb::test

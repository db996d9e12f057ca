// Shot bodies: swept paths that never tunnel (speeds far above the shipped shots', every angle,
// thin walls, edges and corners grazed or just missed), contacts once per touch in the order along
// the path, the layer matrix (shots of two layers meet only where it says), skipped inactive and
// destroyed objects, and the motion they write back.

#include <cmath>
#include <string>

#include "tests/platform/physics/physics_fixture.hpp"

namespace bb::test {
namespace {

struct Shot {
  SceneObject* object;
  RigidBody* body;
  Collider* collider;
  ContactRecorder* recorder;
};

class ShotsTest : public PhysicsTest {
 protected:
  // A shot body with a box (or, with `circle`, a circle of radius size / 2), turned `turn`
  // degrees, at `at`, flying at `velocity`.
  Shot shot(Vec2 at, Vec2 velocity, float size = 0.25f, float turn = 0.0f, bool circle = false,
            const char* layer_name = "projectile") {
    SceneObject& o = object("shot", at);
    o.transform().set_rotation(quat_from_z(turn));
    o.set_layer(layer(layer_name));
    RigidBody& rb = body(o, BodyType::shot);
    rb.set_velocity(velocity);
    Collider* c = nullptr;
    if (circle) {
      auto& cc = o.add_component<CircleCollider>();
      cc.set_radius(0.5f * size);
      c = &cc;
    } else {
      auto& bc = o.add_component<BoxCollider>();
      bc.set_size(Vec2(size));
      c = &bc;
    }
    c->set_trigger(true);
    return {&o, &rb, c, &o.add_component<ContactRecorder>()};
  }
  // A block standing still on "box_kill", as another device's robot's block is.
  BoxCollider& target(Vec2 at, Vec2 size = Vec2(1.0f), float turn = 0.0f) {
    BoxCollider& b = box("target", at, nullptr, size);
    b.object().transform().set_rotation(quat_from_z(turn));
    b.object().set_layer(layer("box_kill"));
    b.object().add_component<ContactRecorder>();
    return b;
  }
  static ContactRecorder& heard(Collider& c) { return *c.object().get_component<ContactRecorder>(); }
  // Clears the scene between cases.
  void clear() {
    for (SceneObject* o : std::vector<SceneObject*>(engine_->roots())) destroy(*o);
    step();
  }
  static Vec2 along(float degrees) { return {std::cos(degrees * deg_to_rad), std::sin(degrees * deg_to_rad)}; }
};

// The fastest shipped shot flies 40 units per second; these go up to 50 times that, so a step
// carries a shot across many blocks' widths.
TEST_F(ShotsTest, PathsThroughABlockHitItOnceAtAnySpeedAndAngle) {
  struct Case {
    const char* what;
    Vec2 size;
    float turn;
  };
  const Case targets[] = {{"one-unit block", {1.0f, 1.0f}, 0.0f},
                          {"thin wall", {0.02f, 3.0f}, 0.0f},
                          {"block turned 30 degrees", {1.0f, 1.0f}, 30.0f}};
  for (const Case& c : targets)
    for (const float speed : {10.0f, 40.0f, 80.0f, 400.0f, 2000.0f})
      for (const float angle : {0.0f, 13.0f, 30.0f, 45.0f, 77.0f, 90.0f, 135.0f, 180.0f, 211.0f, 301.0f}) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(speed) + " u/s, " + std::to_string(angle) +
                     " degrees");
        BoxCollider& block = target({0.0f, 0.0f}, c.size, c.turn);
        const Shot s = shot(-7.0f * along(angle), speed * along(angle), 0.25f, angle);
        step(static_cast<int>(std::ceil(14.0f / speed / TimeState::fixed_delta)) + 1);
        ASSERT_EQ(heard(block).hits.size(), 1u);
        EXPECT_EQ(heard(block).hits[0].other, s.collider);
        EXPECT_EQ(heard(block).hits[0].other_object, s.object);
        EXPECT_EQ(heard(block).hits[0].other_body, s.body);
        ASSERT_EQ(s.recorder->hits.size(), 1u);
        EXPECT_EQ(s.recorder->hits[0].own, s.collider);
        EXPECT_EQ(s.recorder->hits[0].other, &block);
        EXPECT_EQ(s.recorder->hits[0].other_body, nullptr);                               // a static collider
        EXPECT_GT(glm::dot(Vec2(s.object->transform().position()), along(angle)), 6.9f);  // flew through
        clear();
      }
}

// Shapes are closed: a path that overlaps a block's edge or corner by a thousandth of a unit hits
// it, one a thousandth clear of it misses, however far the shot goes in one step.
TEST_F(ShotsTest, EdgesAndCornersAreHitByAThousandthAndMissedByAThousandth) {
  struct Case {
    const char* what;
    Vec2 from;
    float angle;  // of the path; the shot is not turned
    bool circle;  // a circle of radius 0.05, or a box of half width 0.05
    bool hits;
  };
  // Block of half width 0.5 at the origin. Along x the box shot's edge passes at 0.5 -/+ 0.001;
  // along the diagonal the line y = x + c passes the grown block's corner at c = 1.1 (box shot)
  // and the block's corner at a distance of 0.05 when c = 1 + 0.05 * sqrt(2) (circle shot).
  const Case cases[] = {
      {"box shot over the top edge", {-5.0f, 0.549f}, 0.0f, false, true},
      {"box shot just over the top edge", {-5.0f, 0.551f}, 0.0f, false, false},
      {"box shot past the corner", {-5.0f, -5.0f + 1.099f}, 45.0f, false, true},
      {"box shot just past the corner", {-5.0f, -5.0f + 1.101f}, 45.0f, false, false},
      {"circle shot past the corner", {-5.0f, -5.0f + 1.0697f}, 45.0f, true, true},
      {"circle shot just past the corner", {-5.0f, -5.0f + 1.0717f}, 45.0f, true, false},
  };
  for (const Case& c : cases)
    for (const float speed : {40.0f, 2000.0f}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(speed) + " u/s");
      BoxCollider& block = target({0.0f, 0.0f});
      shot(c.from, speed * along(c.angle), 0.1f, 0.0f, c.circle);
      step(static_cast<int>(std::ceil(16.0f / speed / TimeState::fixed_delta)) + 1);
      EXPECT_EQ(heard(block).hits.size(), c.hits ? 1u : 0u);
      clear();
    }
}

TEST_F(ShotsTest, AShotThatStartsInsideTouchesOnceUntilItLeavesAndComesBack) {
  BoxCollider& block = target({0.0f, 0.0f});
  const Shot s = shot({0.2f, 0.0f}, {0.0f, 0.0f});
  step();
  EXPECT_EQ(heard(block).hits.size(), 1u);
  step(5);  // still inside: the same contact
  EXPECT_EQ(heard(block).hits.size(), 1u);
  s.object->transform().set_position({3.0f, 0.0f, 0.0f});  // put outside: no longer touching
  step();
  EXPECT_EQ(heard(block).hits.size(), 1u);
  s.body->set_velocity({-200.0f, 0.0f});  // and back through it in one step
  step();
  EXPECT_EQ(heard(block).hits.size(), 2u);
}

TEST_F(ShotsTest, ShotsHitWhatTheLayerMatrixLetsTheirLayerMeet) {
  struct Case {
    const char* shot_layer;
    const char* target_layer;
    bool meet;
  };
  const Case cases[] = {
      {"projectile", "box_kill", true},    {"projectile", "robot", true}, {"projectile", "block", true},
      {"projectile", "item", true},        {"projectile", "wall", false}, {"projectile", "amm_kill", false},
      {"projectile", "projectile", false}, {"amm_kill", "block", true},   {"amm_kill", "robot", true},
      {"amm_kill", "box_kill", true},      {"amm_kill", "item", true},    {"amm_kill", "amm_kill", false},
      {"amm_kill", "debris", false},
  };
  std::vector<std::pair<ContactRecorder*, ContactRecorder*>> pairs;
  float y = 0.0f;
  for (const Case& c : cases) {
    BoxCollider& t = box(c.target_layer, {0.0f, y});
    t.object().set_layer(layer(c.target_layer));
    body(t.object());  // a body that the simulation keeps
    const Shot s = shot({-3.0f, y}, {100.0f, 0.0f}, 0.25f, 0.0f, false, c.shot_layer);
    pairs.emplace_back(&t.object().add_component<ContactRecorder>(), s.recorder);
    y += 10.0f;
  }
  // One body, blocks on two layers: only the block on a layer the shot meets is touched.
  SceneObject& mixed = object("mixed", {0.0f, y});
  body(mixed);
  auto& heard_by_mixed = mixed.add_component<ContactRecorder>();
  box("wall block", {0.0f, 0.0f}, &mixed.transform()).object().set_layer(layer("wall"));
  BoxCollider& met = box("robot block", {1.0f, 0.0f}, &mixed.transform());
  met.object().set_layer(layer("box_kill"));
  shot({-3.0f, y}, {100.0f, 0.0f});
  step(3);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].shot_layer) + " shot / " + cases[i].target_layer);
    EXPECT_EQ(pairs[i].first->hits.size(), cases[i].meet ? 1u : 0u);
    EXPECT_EQ(pairs[i].second->hits.size(), cases[i].meet ? 1u : 0u);
  }
  ASSERT_EQ(heard_by_mixed.hits.size(), 1u);
  EXPECT_EQ(heard_by_mixed.hits[0].own, &met);
}

// Two robots' shots pass through each other with the shipped matrix; a matrix in which their
// layers meet makes shots collide, also head on at speeds that cross in one step, while two that
// fly one behind the other at the same speed never meet.
TEST_F(ShotsTest, ShotsMeetEachOtherOnlyWhereTheMatrixSays) {
  for (const bool meet : {false, true}) {
    CollisionMatrix m = world().collisions();
    m.set(layer("projectile"), layer("amm_kill"), meet);
    world().set_collisions(m);
    for (const float speed : {20.0f, 1000.0f}) {
      SCOPED_TRACE(std::string(meet ? "meeting" : "shipped") + " matrix at " + std::to_string(speed) + " u/s");
      const Shot a = shot({-3.0f, 0.0f}, {speed, 0.0f}, 0.25f, 0.0f, false, "projectile");
      const Shot b = shot({3.0f, 0.1f}, {-speed, 0.0f}, 0.25f, 0.0f, true, "amm_kill");
      step(static_cast<int>(std::ceil(6.0f / speed / TimeState::fixed_delta)) + 2);
      ASSERT_EQ(a.recorder->hits.size(), meet ? 1u : 0u);
      ASSERT_EQ(b.recorder->hits.size(), meet ? 1u : 0u);
      if (meet) {
        EXPECT_EQ(a.recorder->hits[0].other, b.collider);
        EXPECT_EQ(a.recorder->hits[0].other_body, b.body);
        EXPECT_EQ(b.recorder->hits[0].other, a.collider);
      }
      clear();
      const Shot behind = shot({-3.0f, 0.0f}, {speed, 0.0f}, 0.25f, 0.0f, false, "projectile");
      const Shot ahead = shot({-2.0f, 0.0f}, {speed, 0.0f}, 0.25f, 0.0f, false, "amm_kill");
      step(3);
      EXPECT_TRUE(behind.recorder->hits.empty());
      EXPECT_TRUE(ahead.recorder->hits.empty());
      clear();
    }
  }
}

// A shot crossing a robot of three blocks in one step: the blocks are heard in the order the shot
// reaches them, and a listener that destroys the shot at the first hears no more of it.
TEST_F(ShotsTest, ARobotHearsTheBlocksInTheOrderTheShotReachesThemUntilTheShotIsGone) {
  for (const bool destroy_on_hit : {false, true}) {
    SCOPED_TRACE(destroy_on_hit ? "shot destroyed at the first hit" : "shot flies on");
    SceneObject& robot = object("robot", {0.0f, 0.0f});
    robot.set_layer(layer("box_kill"));
    RigidBody& robot_body = body(robot);
    auto& heard_by_robot = robot.add_component<ContactRecorder>();
    std::vector<Collider*> blocks;
    for (const float x : {2.0f, 0.0f, 1.0f}) {  // made out of order
      BoxCollider& b = box("block", {x, 0.0f}, &robot.transform());
      b.object().set_layer(layer("box_kill"));
      blocks.push_back(&b);
    }
    step();
    const Shot s = shot({-4.0f, 0.0f}, {400.0f, 0.0f});  // 8 units a step: all three in one
    if (destroy_on_hit) heard_by_robot.react = [](const Contact& c) { destroy(c.other_object); };
    step(2);
    const std::vector<Collider*> order = {blocks[1], blocks[2], blocks[0]};
    ASSERT_EQ(heard_by_robot.hits.size(), destroy_on_hit ? 1u : 3u);
    for (std::size_t i = 0; i < heard_by_robot.hits.size(); ++i) {
      EXPECT_EQ(heard_by_robot.hits[i].own, order[i]);
      EXPECT_EQ(heard_by_robot.hits[i].other_object, s.object);
    }
    if (!destroy_on_hit) {
      ASSERT_EQ(s.recorder->hits.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.recorder->hits[i].other, order[i]);
        EXPECT_EQ(s.recorder->hits[i].other_object, &robot);
        EXPECT_EQ(s.recorder->hits[i].other_body, &robot_body);
      }
    }
    clear();
  }
}

// A turned robot of 8 x 5 blocks (enough for its blocks to be filed by where they lie): a shot
// along each row and each column hears exactly that line's blocks, in order.
TEST_F(ShotsTest, ARobotOfManyBlocksIsHitBlockByBlockAlongEachRowAndColumn) {
  constexpr int columns = 8, rows = 5;
  constexpr float turn = 30.0f;
  SceneObject& robot = object("robot", {3.0f, -2.0f});
  robot.transform().set_rotation(quat_from_z(turn));
  robot.set_layer(layer("box_kill"));
  body(robot, BodyType::kinematic);
  auto& heard_by_robot = robot.add_component<ContactRecorder>();
  std::vector<Collider*> blocks;  // by column, then row
  for (int x = 0; x < columns; ++x)
    for (int y = 0; y < rows; ++y) {
      BoxCollider& b = box("block", {float(x), float(y)}, &robot.transform());
      b.object().set_layer(layer("box_kill"));
      blocks.push_back(&b);
    }
  step();
  const Transform& t = robot.transform();
  auto world = [&](float x, float y) { return Vec2(t.transform_point({x, y, 0.0f})); };
  struct Line {
    Vec2 from, to;  // in the robot's frame
    std::vector<Collider*> expected;
  };
  std::vector<Line> lines;
  for (int y = 0; y < rows; ++y) {
    Line l{{-3.0f, float(y)}, {float(columns) + 2.0f, float(y)}, {}};
    for (int x = 0; x < columns; ++x) l.expected.push_back(blocks[std::size_t(x * rows + y)]);
    lines.push_back(l);
  }
  for (int x = 0; x < columns; ++x) {
    Line l{{float(x), float(rows) + 2.0f}, {float(x), -3.0f}, {}};
    for (int y = rows - 1; y >= 0; --y) l.expected.push_back(blocks[std::size_t(x * rows + y)]);
    lines.push_back(l);
  }
  for (const Line& l : lines) {
    heard_by_robot.hits.clear();
    const Vec2 from = world(l.from.x, l.from.y), to = world(l.to.x, l.to.y);
    const Vec2 dir = glm::normalize(to - from);
    const float degrees = std::atan2(dir.y, dir.x) * rad_to_deg;
    const Shot s = shot(from, 400.0f * dir, 0.25f, degrees);
    step(static_cast<int>(std::ceil(glm::length(to - from) / 8.0f)) + 1);
    ASSERT_EQ(heard_by_robot.hits.size(), l.expected.size()) << "from " << l.from.x << ", " << l.from.y;
    for (std::size_t i = 0; i < l.expected.size(); ++i) EXPECT_EQ(heard_by_robot.hits[i].own, l.expected[i]) << i;
    destroy(*s.object);
    step();
  }
}

TEST_F(ShotsTest, InactiveAndDestroyedObjectsAreNotHit) {
  BoxCollider& off = target({0.0f, 0.0f});
  BoxCollider& doomed = target({0.0f, 10.0f});
  BoxCollider& doomed_block_only = target({0.0f, 20.0f});
  step();
  off.object().set_active(false);
  destroy(doomed.object());
  destroy(doomed_block_only);  // the collider alone
  const Shot a = shot({-3.0f, 0.0f}, {100.0f, 0.0f});
  const Shot b = shot({-3.0f, 10.0f}, {100.0f, 0.0f});
  const Shot c = shot({-3.0f, 20.0f}, {100.0f, 0.0f});
  step(3);
  EXPECT_TRUE(a.recorder->hits.empty());
  EXPECT_TRUE(b.recorder->hits.empty());
  EXPECT_TRUE(c.recorder->hits.empty());
  EXPECT_TRUE(heard(off).hits.empty());
}

// The motion of a shot: its velocity alone, written back to its transform under a turned holder,
// the turn kept, linear damping as a dynamic body takes it; a move through the transform jumps.
TEST_F(ShotsTest, ShotsFlyByTheirVelocityWriteBackJumpWhenMovedAndAreNotQueried) {
  SceneObject& holder = object("holder", {5.0f, 0.0f});
  holder.transform().set_local_rotation(quat_from_z(90.0f));
  SceneObject& o = object("shot", {0.0f, 0.0f}, &holder.transform());
  RigidBody& rb = body(o, BodyType::shot);
  o.add_component<CircleCollider>().set_radius(0.1f);
  rb.set_velocity({1.0f, 0.0f});
  rb.set_angular_velocity(90.0f);  // shots do not turn
  step(50);
  EXPECT_NEAR(o.transform().position().x, 6.0f, 1e-4f);
  EXPECT_NEAR(o.transform().position().y, 0.0f, 1e-4f);
  EXPECT_NEAR(o.transform().local_position().y, -1.0f, 1e-4f);
  EXPECT_NEAR(o.transform().euler_angles().z, 90.0f, 1e-3f);
  EXPECT_EQ(rb.velocity(), Vec2(1.0f, 0.0f));
  EXPECT_EQ(overlap_point({6.0f, 0.0f}, all_layers), nullptr);

  rb.set_linear_damping(1.0f);
  step();
  EXPECT_NEAR(rb.velocity().x, 1.0f / (1.0f + TimeState::fixed_delta), 1e-6f);
  rb.set_linear_damping(0.0f);
  rb.set_velocity({1.0f, 0.0f});

  // Put beyond a block through the transform: the block is not touched on the way.
  BoxCollider& block = target({10.0f, 0.0f});
  o.add_component<ContactRecorder>();
  step();
  o.transform().set_position({12.0f, 0.0f, 0.0f});
  step(2);
  EXPECT_TRUE(heard(block).hits.empty());
  EXPECT_NEAR(o.transform().position().x, 12.0f + 2.0f * TimeState::fixed_delta, 1e-4f);

  // Made a dynamic body, it keeps its velocity and joins the simulation (and queries); a shot
  // again, likewise.
  rb.set_body_type(BodyType::dynamic);
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-6f);
  step();
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-4f);
  const Vec3 p = o.transform().position();
  EXPECT_EQ(overlap_point({p.x, p.y}, all_layers), o.get_component<CircleCollider>());
  rb.set_body_type(BodyType::shot);
  step();
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-4f);
  EXPECT_NEAR(o.transform().position().x, p.x + TimeState::fixed_delta, 1e-4f);
}

}  // namespace
}  // namespace bb::test

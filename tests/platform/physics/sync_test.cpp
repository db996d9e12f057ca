// The world follows the scene: reparenting, activation, destruction, bodies added and removed,
// transforms that place bodies, and bodies that write their motion back.

#include "tests/platform/physics/physics_fixture.hpp"

namespace bb::test {
namespace {

using SyncTest = PhysicsTest;

TEST_F(SyncTest, ReparentedBlockMovesToItsNewRobotAndReportsThere) {
  SceneObject& first = object("first", {0.0f, 0.0f});
  RigidBody& first_body = body(first);
  auto& first_rec = first.add_component<ContactRecorder>();
  SceneObject& second = object("second", {20.0f, 0.0f});
  RigidBody& second_body = body(second);
  auto& second_rec = second.add_component<ContactRecorder>();
  BoxCollider& block = box("block", {1.0f, 0.0f}, &first.transform());
  BoxCollider& item = box("item", {21.0f, 1.6f});  // just above where the block will sit
  step();
  EXPECT_EQ(block.attached_body(), &first_body);

  block.transform().set_parent(&second.transform(), /*keep_world=*/false);
  block.transform().set_local_position({1.0f, 1.0f, 0.0f});
  step();
  EXPECT_EQ(block.attached_body(), &second_body);
  EXPECT_EQ(overlap_point({21.0f, 1.0f}, all_layers), &block);
  EXPECT_EQ(overlap_point({1.0f, 0.0f}, all_layers), nullptr);
  EXPECT_TRUE(first_rec.hits.empty());
  ASSERT_EQ(second_rec.hits.size(), 1u);
  EXPECT_EQ(second_rec.hits[0].own, &block);
  EXPECT_EQ(second_rec.hits[0].other, &item);
}

TEST_F(SyncTest, DeactivationAndDestructionRemoveFixturesAndReactivationRestoresThem) {
  SceneObject& robot = object("robot", {0.0f, 0.0f});
  body(robot);
  auto& rec = robot.add_component<ContactRecorder>();
  SceneObject& container = object("box", {0.0f, 0.0f}, &robot.transform());
  BoxCollider& block = box("block", {1.0f, 0.0f}, &container.transform());
  box("other block", {-1.0f, 0.0f}, &container.transform());
  box("item", {1.0f, 0.9f});  // overlaps only the first block
  step();
  EXPECT_EQ(world().fixture_count(), 3u);
  ASSERT_EQ(rec.hits.size(), 1u);

  container.set_active(false);  // the far-robot hiding: parts neither drawn nor touched
  step();
  EXPECT_EQ(world().fixture_count(), 1u);
  EXPECT_EQ(overlap_point({1.0f, 0.0f}, all_layers), nullptr);

  container.set_active(true);
  step();
  EXPECT_EQ(world().fixture_count(), 3u);
  ASSERT_EQ(rec.hits.size(), 2u);  // touching anew is a new begin
  EXPECT_EQ(rec.hits[1].own, &block);

  destroy(block.object());
  step();
  EXPECT_EQ(world().fixture_count(), 2u);
  EXPECT_EQ(overlap_point({1.0f, 0.0f}, all_layers), nullptr);
}

TEST_F(SyncTest, CollidersJoinAndLeaveBodiesAddedOrRemovedAboveThem) {
  SceneObject& root = object("root", {0.0f, 0.0f});
  BoxCollider& block = box("block", {1.0f, 0.0f}, &root.transform());
  step();
  EXPECT_EQ(block.attached_body(), nullptr);
  EXPECT_EQ(&block.body_object(), &block.object());

  RigidBody& rb = body(root);
  step();
  EXPECT_EQ(block.attached_body(), &rb);
  EXPECT_EQ(&block.body_object(), &root);

  // The body now carries the block: moving it with a velocity moves the block.
  rb.set_velocity({5.0f, 0.0f});
  step(10);
  EXPECT_NEAR(block.transform().position().x, 2.0f, 1e-4f);
  EXPECT_EQ(overlap_point({2.0f, 0.0f}, all_layers), &block);

  rb.set_enabled(false);
  step();
  EXPECT_EQ(block.attached_body(), nullptr);
  destroy(rb);
  step();
  EXPECT_EQ(block.attached_body(), nullptr);
  EXPECT_EQ(overlap_point({2.0f, 0.0f}, all_layers), &block);
}

TEST_F(SyncTest, TransformMovesPlaceBodiesWithoutPushingThrough) {
  box("wall", {2.0f, 0.0f}, nullptr, {1.0f, 10.0f});
  SceneObject& mover = object("mover", {0.0f, 0.0f});
  body(mover);
  mover.add_component<BoxCollider>();
  auto& rec = mover.add_component<ContactRecorder>();
  step();
  mover.transform().set_position({5.0f, 0.0f, 0.0f});  // to the far side of the wall
  step();
  EXPECT_EQ(mover.transform().position(), Vec3(5.0f, 0.0f, 0.0f));
  EXPECT_TRUE(rec.hits.empty());
}

TEST_F(SyncTest, MovingBodiesWriteBackUnderAParentAndKeepVelocitySetBeforeTheyJoin) {
  SceneObject& holder = object("holder", {5.0f, 0.0f});
  holder.transform().set_local_rotation(quat_from_z(90.0f));
  SceneObject& shot = object("shot", {0.0f, 0.0f}, &holder.transform());
  RigidBody& rb = body(shot);
  shot.add_component<CircleCollider>();
  rb.set_velocity({1.0f, 0.0f});   // before the body exists in the world
  rb.set_angular_velocity(90.0f);  // degrees per second
  rb.set_linear_damping(0.0f);
  rb.set_angular_damping(0.0f);
  step(50);

  const Vec3 p = shot.transform().position();
  EXPECT_NEAR(p.x, 6.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.0f, 1e-3f);
  EXPECT_NEAR(shot.transform().local_position().y, -1.0f, 1e-3f);  // the holder is turned
  EXPECT_NEAR(shot.transform().euler_angles().z, 180.0f, 0.05f);   // 90 of the holder + 90 turned
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-5f);
  EXPECT_EQ(overlap_point({6.0f, 0.0f}, all_layers), shot.get_component<CircleCollider>());
}

TEST_F(SyncTest, FixedRotationKeepsContactsFromTurningABody) {
  struct Case {
    bool fixed;
    bool turns;
  };
  for (Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.fixed);
    SceneObject& b = object("b", {0.0f, 0.0f});
    RigidBody& rb = body(b);
    rb.set_fixed_rotation(c.fixed);
    b.add_component<BoxCollider>();
    box("corner", {0.9f, 0.9f});  // overlaps one corner: the push turns a free body
    step(10);
    EXPECT_EQ(std::fabs(rb.angular_velocity()) > 1e-3f || std::fabs(b.transform().euler_angles().z) > 1e-3f, c.turns);
    destroy(b);
    destroy(*find_object("corner"));
    step();
  }
}

// Small moves are carried by velocity within the step; what game code set must come out exact,
// a body's own motion must survive, and queries must see the new place before the step.
TEST_F(SyncTest, SmallTransformMovesArriveExactlyAndKeepTheBodysOwnMotion) {
  struct Case {
    const char* name;
    Vec3 to;
    float turn;  // degrees
    Vec2 own_velocity;
    Vec3 expected;
    Vec2 shape_offset{0.0f};  // puts the body's centre of mass off its origin
  };
  const Case cases[] = {
      {"still", {0.25f, -0.1f, 0.0f}, 10.0f, {0.0f, 0.0f}, {0.25f, -0.1f, 0.0f}},
      {"moving", {0.2f, 0.0f, 0.0f}, 0.0f, {1.0f, 0.0f}, {0.22f, 0.0f, 0.0f}},
      {"teleport", {30.0f, 5.0f, 0.0f}, 170.0f, {0.0f, 0.0f}, {30.0f, 5.0f, 0.0f}},
      {"turning on the spot, centre off the origin",
       {0.0f, 0.0f, 0.0f},
       10.0f,
       {0.0f, 0.0f},
       {0.0f, 0.0f, 0.0f},
       {2.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject& o = object("mover", {0.0f, 0.0f});
    RigidBody& rb = body(o);
    rb.set_linear_damping(0.0f);
    rb.set_angular_damping(0.0f);
    auto& collider = o.add_component<BoxCollider>();
    collider.set_offset(c.shape_offset);
    step();
    rb.set_velocity(c.own_velocity);
    const Quat turned = quat_from_z(c.turn);
    o.transform().set_position_and_rotation(c.to, turned);
    // Before the step the shape is found at its new place only.
    if (c.shape_offset == Vec2(0.0f)) {
      EXPECT_EQ(overlap_point(Vec2(c.to) + Vec2(0.45f, 0.0f), all_layers), &collider);
      EXPECT_EQ(overlap_point({-0.45f, 0.0f}, all_layers), nullptr);
    }
    step();
    if (c.own_velocity == Vec2(0.0f)) {
      EXPECT_EQ(o.transform().position(), c.expected);
      EXPECT_EQ(o.transform().rotation(), turned);
    } else {
      EXPECT_NEAR(o.transform().position().x, c.expected.x, 1e-4f);
      EXPECT_NEAR(o.transform().position().y, c.expected.y, 1e-4f);
    }
    EXPECT_NEAR(rb.velocity().x, c.own_velocity.x, 1e-4f);
    EXPECT_NEAR(rb.velocity().y, c.own_velocity.y, 1e-4f);
    EXPECT_NEAR(rb.angular_velocity(), 0.0f, 1e-3f);
    step(3);  // and it stays there
    EXPECT_NEAR(o.transform().position().x, c.expected.x + 3.0f * TimeState::fixed_delta * c.own_velocity.x, 1e-4f);
    destroy(o);
    step();
  }
}

TEST_F(SyncTest, SmallMoveIntoAWallStopsAtTheWallAndIsWrittenBack) {
  box("wall", {1.5f, 0.0f}, nullptr, {1.0f, 10.0f});
  SceneObject& mover = object("mover", {0.0f, 0.0f});
  body(mover);
  mover.add_component<BoxCollider>();
  auto& rec = mover.add_component<ContactRecorder>();
  step();
  mover.transform().set_position({0.9f, 0.0f, 0.0f});  // would overlap the wall by 0.4
  step(2);
  EXPECT_LT(mover.transform().position().x, 0.55f);
  EXPECT_GT(mover.transform().position().x, 0.3f);
  EXPECT_FALSE(rec.hits.empty());
}

// Moving or scaling a root touches no transform between a block and its body; the blocks must
// still follow a scale.
TEST_F(SyncTest, ScalingARobotRootScalesItsBlocks) {
  SceneObject& root = object("robot", {0.0f, 0.0f});
  body(root);
  BoxCollider& block = box("block", {1.0f, 0.0f}, &root.transform());
  step();
  EXPECT_EQ(overlap_point({1.0f, 0.0f}, all_layers), &block);
  root.transform().set_local_scale({2.0f, 2.0f, 1.0f});
  EXPECT_EQ(overlap_point({2.8f, 0.0f}, all_layers), &block);
  step();
  EXPECT_EQ(overlap_point({2.8f, 0.0f}, all_layers), &block);
  EXPECT_EQ(overlap_point({0.45f, 0.0f}, all_layers), nullptr);
}

}  // namespace
}  // namespace bb::test

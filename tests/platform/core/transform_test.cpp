// Transforms under rotated and scaled parents, reparenting, child order and Euler angles.

#include <gtest/gtest.h>

#include "platform/core/core.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// Checks how local and world placement follow from each other through parents, how the child list
// is ordered and searched, and how Euler angles and quaternions convert. The fixture supplies a
// parent with one child, and each test moves them and compares vectors within a small tolerance.
// Rotations are compared as turns rather than by component, because a quaternion and its negation
// mean the same one.
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Two rotations are the same turn when q and -q agree.
void expect_same_rotation(Quat a, Quat b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-4f); }

struct TransformTest : ::testing::Test {
  test::TestEngine engine;
  SceneObject& parent = create_object("parent");
  SceneObject& child = create_object("child", &parent.transform());
};

TEST_F(TransformTest, WorldPlacementUnderRotatedScaledParent) {
  parent.transform().set_position({10, 0, 0});
  parent.transform().set_rotation(quat_from_z(90));
  parent.transform().set_local_scale({2, 2, 1});
  // The offset is scaled, then turned, then moved: (1,0,0) becomes (2,0,0), then (0,2,0), then
  // (10,2,0).
  child.transform().set_local_position({1, 0, 0});
  expect_near(child.transform().position(), {10, 2, 0});
  // The same steps undone in reverse: subtracting the parent's position gives (0,-4,0), turning
  // back by 90 gives (-4,0,0), and halving gives (-2,0,0).
  child.transform().set_position({10, -4, 0});
  expect_near(child.transform().local_position(), {-2, 0, 0});
  child.transform().set_rotation(quat_from_z(45));
  // The local turn is 45 - 90 = -45 degrees, reported as 315 because angles come back in 0 to 360.
  EXPECT_NEAR(child.transform().local_euler_angles().z, 315.0f, 1e-3f);
  expect_near(child.transform().inverse_transform_point(child.transform().position()), {0, 0, 0});
}

TEST_F(TransformTest, ReparentKeepsWorldOrLocalPlacement) {
  SceneObject& other = create_object("other");
  other.transform().set_position({5, 5, 0});
  other.transform().set_rotation(quat_from_z(180));
  child.transform().set_local_position({1, 2, 0});

  // With true the world position stays and the local one is worked out anew: (1,2,0) - (5,5,0) =
  // (-4,-3,0), which the half turn makes (4,3,0).
  child.transform().set_parent(&other.transform(), true);
  expect_near(child.transform().position(), {1, 2, 0});
  expect_near(child.transform().local_position(), {4, 3, 0});

  // With false the local values are carried over as they are. This parent sits untouched at the
  // origin, so world and local agree.
  child.transform().set_parent(&parent.transform(), false);
  expect_near(child.transform().local_position(), {4, 3, 0});
  expect_near(child.transform().position(), {4, 3, 0});
}

TEST_F(TransformTest, ParentingIntoOwnSubtreeIsRefused) {
  // Either call would close a loop in the hierarchy. A refusal returns false and must leave both
  // existing parent links as they were.
  EXPECT_FALSE(parent.transform().set_parent(&child.transform()));
  EXPECT_FALSE(parent.transform().set_parent(&parent.transform()));
  EXPECT_EQ(child.parent(), &parent);
  EXPECT_EQ(parent.parent(), nullptr);
}

TEST_F(TransformTest, ChildOrderAndFindByPath) {
  SceneObject& b = create_object("b", &parent.transform());
  SceneObject& c = create_object("c", &parent.transform());
  create_object("leaf", &c.transform());
  EXPECT_EQ(b.transform().sibling_index(), 1u);
  // The order was child, b, c. Moving c to the front shifts the others up by one, so child goes
  // from 0 to 1.
  c.transform().set_sibling_index(0);
  EXPECT_EQ(&parent.transform().child(0), &c.transform());
  EXPECT_EQ(child.transform().sibling_index(), 1u);
  // An index past the end means the last place, here 2 of three children.
  b.transform().set_sibling_index(99);
  EXPECT_EQ(&parent.transform().child(2), &b.transform());
  // The path is relative to the transform and leaves out its own name, while find_object below
  // starts from the root object's name.
  ASSERT_NE(parent.transform().find("c/leaf"), nullptr);
  EXPECT_EQ(parent.transform().find("c/none"), nullptr);
  EXPECT_EQ(find_object("parent/c/leaf"), &parent.transform().find("c/leaf")->object());
}

struct EulerCase {
  Vec3 in;
  Vec3 out;
};

TEST(EulerAngles, RoundTripIntoZeroTo360) {
  const EulerCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}},           {{0, 0, 90}, {0, 0, 90}},     {{0, 0, -90}, {0, 0, 270}},
      {{0, 0, 810}, {0, 0, 90}},        {{30, 45, 60}, {30, 45, 60}}, {{-30, 200, 10}, {330, 200, 10}},
      {{0, 0, 269.9f}, {0, 0, 269.9f}},
  };
  for (const auto& c : cases) {
    const Vec3 e = euler_from_quat(quat_from_euler(c.in));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
    expect_same_rotation(quat_from_euler(e), quat_from_euler(c.in));
    if (c.in.x > -90 && c.in.x < 90) expect_near(e, c.out, 2e-3f);
  }
}

TEST(EulerAngles, ZIsAppliedFirstThenXThenY) {
  // Turning (1,0,0) by z 90 gives (0,1,0); then x 90 takes it to (0,0,1); then y 90 to (1,0,0).
  expect_near(quat_from_euler({90, 90, 90}) * Vec3(1, 0, 0), {1, 0, 0});
  // With no y turn the vector stops at (0,0,1), which shows that x acts after z.
  expect_near(quat_from_euler({90, 0, 90}) * Vec3(1, 0, 0), {0, 0, 1});
}

TEST(Nlerp, ClampsFactorAndTakesTheShortArc) {
  const Quat a = quat_from_z(0), b = quat_from_z(90);
  // A factor of 2 counts as 1 and a factor of -1 as 0, so the result never overshoots either end.
  expect_same_rotation(nlerp(a, b, 2.0f), b);
  expect_same_rotation(nlerp(a, b, -1.0f), a);
  EXPECT_NEAR(euler_from_quat(nlerp(a, b, 0.5f)).z, 45.0f, 1e-3f);
  // 350 -> 10 goes through 0, not 180.
  EXPECT_NEAR(euler_from_quat(nlerp(quat_from_z(350), quat_from_z(10), 0.5f)).z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace bb

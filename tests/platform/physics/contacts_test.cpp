// Contact-begin events: which collider of a compound body was touched, the layer matrix, changes
// made inside callbacks, and triggers that pass through.

#include <algorithm>
#include <string>

#include "tests/platform/physics/physics_fixture.hpp"

namespace bb::test {
namespace {

using ContactsTest = PhysicsTest;

// A robot root with a body, a core collider and two blocks under a part container.
struct Robot {
  SceneObject* root;
  RigidBody* body;
  BoxCollider* core;
  BoxCollider* right;  // block at (1, 0)
  BoxCollider* top;    // block at (0, 1)
  // Sits on the root beside the body, so hits on any of the robot's blocks arrive here.
  ContactRecorder* recorder;
};

// The robot starts clear of the item and is moved until one block reaches it. Both recorders are
// then compared: each must give its own collider as `own` and the opposite one as `other`.
TEST_F(ContactsTest, CompoundBodyReportsTheTouchedBlockToBothSides) {
  Robot r;
  r.root = &object("robot", {0.0f, 0.0f});
  r.root->set_layer(layer("robot"));
  r.body = &body(*r.root);
  r.core = &r.root->add_component<BoxCollider>();
  r.recorder = &r.root->add_component<ContactRecorder>();
  SceneObject& container = object("box", {0.0f, 0.0f}, &r.root->transform());
  r.right = &box("right", {1.0f, 0.0f}, &container.transform());
  r.top = &box("top", {0.0f, 1.0f}, &container.transform());
  r.right->object().set_layer(layer("block"));
  r.top->object().set_layer(layer("block"));

  BoxCollider& item = box("item", {0.0f, 5.0f});
  item.object().set_layer(layer("item"));
  auto& item_recorder = item.object().add_component<ContactRecorder>();

  step(40);  // long enough for the still robot to fall asleep
  EXPECT_TRUE(r.recorder->hits.empty());
  // Both blocks sit two levels below the root, under a container without a body, so finding the
  // body means climbing past the container. The item has no body above it, which gives null here
  // and again in other_body below.
  EXPECT_EQ(r.right->attached_body(), r.body);
  EXPECT_EQ(&r.top->body_object(), r.root);
  EXPECT_EQ(item.attached_body(), nullptr);

  // Moved through its transform so that only the top block overlaps the item.
  r.root->transform().set_position({0.0f, 3.1f, 0.0f});
  // At y = 3.1 the top block spans 3.6 to 4.6 and the item 4.5 to 5.5, an overlap of 0.1. The
  // right block ends at 3.6, well short of it.
  step();

  ASSERT_EQ(r.recorder->hits.size(), 1u);
  EXPECT_EQ(r.recorder->hits[0].own, r.top);
  EXPECT_EQ(r.recorder->hits[0].other, &item);
  EXPECT_EQ(r.recorder->hits[0].other_object, &item.object());
  EXPECT_EQ(r.recorder->hits[0].other_body, nullptr);
  ASSERT_EQ(item_recorder.hits.size(), 1u);
  EXPECT_EQ(item_recorder.hits[0].own, &item);
  EXPECT_EQ(item_recorder.hits[0].other, r.top);
  // The item is told of the block as the collider but of the robot's root as the object, the one
  // that carries the body.
  EXPECT_EQ(item_recorder.hits[0].other_object, r.root);
  EXPECT_EQ(item_recorder.hits[0].other_body, r.body);
}

TEST_F(ContactsTest, LayerMatrixFromAssetsDecidesWhichLayersMeet) {
  struct Case {
    const char* a;
    const char* b;
    bool meet;
  };
  const Case cases[] = {
      {"projectile", "box_kill", true},  {"projectile", "robot", true},
      {"projectile", "item", true},      {"projectile", "projectile", false},
      {"projectile", "amm_kill", false}, {"amm_kill", "block", true},
      {"amm_kill", "box_kill", true},    {"amm_kill", "amm_kill", false},
      {"item", "item", false},           {"grid", "block", false},
      {"grid", "default", false},        {"box_kill", "box_kill", true},
      {"ignore_raycast", "robot", true},
  };
  // Filled in the order of `cases`, so index i means the same pair in both.
  std::vector<std::pair<ContactRecorder*, ContactRecorder*>> pairs;
  float x = 0.0f;
  for (const Case& c : cases) {
    // Unit boxes with centres 0.5 apart overlap by half. The first pair ends at x = 1 and the next
    // begins at 9.5, so neighbouring pairs do not touch and one step can test them all.
    BoxCollider& a = box(c.a, {x, 0.0f});
    BoxCollider& b = box(c.b, {x + 0.5f, 0.0f});
    a.object().set_layer(layer(c.a));
    b.object().set_layer(layer(c.b));
    body(a.object());
    body(b.object());
    pairs.emplace_back(&a.object().add_component<ContactRecorder>(), &b.object().add_component<ContactRecorder>());
    x += 10.0f;
  }
  step();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].a) + " / " + cases[i].b);
    EXPECT_EQ(pairs[i].first->hits.size(), cases[i].meet ? 1u : 0u);
    EXPECT_EQ(pairs[i].second->hits.size(), cases[i].meet ? 1u : 0u);
  }
}

TEST_F(ContactsTest, LayerChangedAtRunTimeTakesEffectAtTheNextStep) {
  BoxCollider& shot = box("shot", {0.0f, 0.0f});
  BoxCollider& other = box("other", {0.5f, 0.0f});
  shot.object().set_layer(layer("projectile"));
  other.object().set_layer(layer("projectile"));
  body(shot.object());
  auto& rec = shot.object().add_component<ContactRecorder>();
  // The boxes overlap from the start, but two projectiles do not meet. The hit expected below
  // therefore comes from the layer change alone, with nothing moved.
  step(3);
  EXPECT_TRUE(rec.hits.empty());

  other.object().set_layer(layer("box_kill"));
  step();
  EXPECT_EQ(rec.hits.size(), 1u);

  // And back: the pair stops meeting, so meeting again later is a new begin.
  other.object().set_layer(layer("amm_kill"));
  // This step is needed between the two changes: it lets the world see the pair as not meeting, as
  // projectile and amm_kill are in the table above. The count then goes from 1 to 2.
  step();
  other.object().set_layer(layer("box_kill"));
  step();
  EXPECT_EQ(rec.hits.size(), 2u);
}

// The shot lies over both blocks, so the robot has two possible contacts with it. The robot's
// callback destroys the shot on the first, and the second must then not be delivered.
TEST_F(ContactsTest, ObjectDestroyedInACallbackGetsAndCausesNoFurtherCallbacks) {
  SceneObject& robot = object("robot", {0.0f, 0.0f});
  body(robot);
  BoxCollider& left = box("left", {-0.5f, 0.0f}, &robot.transform());
  BoxCollider& right = box("right", {0.5f, 0.0f}, &robot.transform());
  auto& robot_rec = robot.add_component<ContactRecorder>();

  // A trigger projectile overlapping both blocks at once.
  SceneObject& shot = object("shot", {0.0f, 0.0f});
  body(shot);
  shot.add_component<CircleCollider>().set_trigger(true);
  auto& shot_rec = shot.add_component<ContactRecorder>();

  // The shot is gone at the end of the frame: its recorder is read through `order` only.
  std::vector<std::string> order;
  shot_rec.react = [&](const Contact& c) { order.push_back("shot<-" + c.other.object().name()); };
  robot_rec.react = [&](const Contact& c) {
    order.push_back("robot:" + c.own.object().name());
    destroy(c.other_object);
    order.push_back("destroyed");
  };
  // Taken while the shot still exists, to show below that it reads as empty once the object is
  // gone.
  Ref<SceneObject> gone(shot);
  step();

  ASSERT_FALSE(order.empty());
  // A callback to either side after the destroy would have added an entry behind this one.
  EXPECT_EQ(order.back(), "destroyed");
  EXPECT_EQ(robot_rec.hits.size(), 1u);
  EXPECT_TRUE(robot_rec.hits[0].own == &left || robot_rec.hits[0].own == &right);
  // The shot may hear of a contact before the robot does, so one entry is allowed. A second would
  // mean it was called for the other block too.
  EXPECT_LE(std::count_if(order.begin(), order.end(), [](const std::string& s) { return s.starts_with("shot"); }), 1);

  step(3);
  EXPECT_FALSE(gone);
  EXPECT_EQ(robot_rec.hits.size(), 1u);
  // The robot's root has no collider, so its two blocks are what is left; a third fixture would be
  // the shot's circle.
  EXPECT_EQ(world().fixture_count(), 2u);
}

TEST_F(ContactsTest, ObjectsCreatedAndDeactivatedInACallbackTakeEffectAtTheNextStep) {
  BoxCollider& wall = box("wall", {20.0f, 0.0f});
  auto& wall_rec = wall.object().add_component<ContactRecorder>();
  BoxCollider& doomed_wall = box("doomed", {40.0f, 0.0f});
  auto& doomed_rec = doomed_wall.object().add_component<ContactRecorder>();

  SceneObject& a = object("a", {0.0f, 0.0f});
  body(a);
  a.add_component<BoxCollider>();
  BoxCollider& b = box("b", {0.5f, 0.0f});
  auto& rec = b.object().add_component<ContactRecorder>();
  // Runs inside the first step, on the contact between a and b. The boxes made here have their
  // centres 0.5 from those of the walls, so they overlap them without having to move.
  rec.react = [&](const Contact&) {
    // New body overlapping the wall; the doomed wall switched off before anything reaches it.
    SceneObject& n = object("new", {20.5f, 0.0f});
    body(n);
    n.add_component<BoxCollider>();
    SceneObject& m = object("late", {40.5f, 0.0f});
    body(m);
    m.add_component<BoxCollider>();
    // Comes after the late box has been placed over this wall, so the wall must be out of the
    // world before the next step looks for overlaps.
    doomed_wall.object().set_active(false);
  };
  step();
  ASSERT_EQ(rec.hits.size(), 1u);
  // The new box already overlaps the wall, yet the step that ran the callback must not report it.
  EXPECT_TRUE(wall_rec.hits.empty());
  step();
  ASSERT_EQ(wall_rec.hits.size(), 1u);
  EXPECT_EQ(wall_rec.hits[0].other_object->name(), "new");
  EXPECT_TRUE(doomed_rec.hits.empty());
}

TEST_F(ContactsTest, TriggersFlyThroughAndReportSolidsStop) {
  struct Case {
    const char* name;
    bool trigger;
    float speed;  // units per second
  };
  const Case cases[] = {{"trigger", true, 10.0f}, {"fast trigger", true, 50.0f}, {"solid", false, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxCollider& wall = box("wall", {0.0f, 0.0f}, nullptr, {1.0f, 3.0f});
    SceneObject& shot = object("shot", {-3.0f, 0.0f});
    RigidBody& rb = body(shot);
    auto& circle = shot.add_component<CircleCollider>();
    circle.set_radius(0.1f);
    circle.set_trigger(c.trigger);
    rb.set_velocity({c.speed, 0.0f});
    auto& rec = shot.add_component<ContactRecorder>();

    // The time to cover 6 units, in whole steps: 0.6 s at speed 10 and 0.12 s at 50. From x = -3
    // an unhindered shot ends at 3, beyond the wall, which spans -0.5 to 0.5.
    step(static_cast<int>(6.0f / c.speed / TimeState::fixed_delta));
    EXPECT_EQ(rec.hits.size(), 1u);
    const float x = shot.transform().position().x;
    if (c.trigger) {
      EXPECT_NEAR(x, 3.0f, 1e-3f);
      EXPECT_NEAR(rb.velocity().x, c.speed, 1e-4f);
    } else {
      // The wall's near face is at -0.5, so the centre of a stopped shot stays to the left of it.
      EXPECT_LT(x, -0.5f);
    }
    destroy(shot);
    destroy(wall.object());
    // Lets both removals finish, since the next case builds its wall and shot in the same places.
    step();
  }
}

}  // namespace
}  // namespace bb::test

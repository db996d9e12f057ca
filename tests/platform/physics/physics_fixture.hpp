#pragma once
// A test engine with a physics world configured from the project's assets, and helpers that build
// small scenes of boxes, bodies and contact recorders.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {

// Records the contacts its object's body receives; `react` runs inside the callback.
class ContactRecorder : public Component, public ContactListener {
  BB_COMPONENT(ContactRecorder)

 public:
  struct Hit {
    Collider* own;
    Collider* other;
    SceneObject* other_object;
    RigidBody* other_body;
  };
  void on_contact_begin(const Contact& c) override {
    hits.push_back({&c.own, &c.other, &c.other_object, c.other_body});
    if (react) react(c);
  }
  std::vector<Hit> hits;
  std::function<void(const Contact&)> react;
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() {
    std::string error;
    auto settings = PhysicsSettings::load(std::string(BB_ASSETS_DIR) + "/physics.json", &error);
    EXPECT_TRUE(settings) << error;
    world_ = &engine_->attach(std::make_unique<PhysicsWorld>(engine_.engine(), settings.value_or(PhysicsSettings{})));
  }

  PhysicsWorld& world() { return *world_; }
  // Exactly one fixed step per frame.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) engine_->frame(TimeState::fixed_delta);
  }
  int layer(std::string_view name) {
    const int i = engine_->layer_index(name);
    EXPECT_GE(i, 0) << name;
    return i;
  }
  LayerMask mask(std::string_view name) { return 1u << layer(name); }

  SceneObject& object(std::string name, Vec2 position, Transform* parent = nullptr) {
    SceneObject& o = create_object(std::move(name), parent);
    o.transform().set_local_position(Vec3(position, 0.0f));
    return o;
  }
  // An object with a box collider, placed at a local position.
  BoxCollider& box(std::string name, Vec2 position, Transform* parent = nullptr, Vec2 size = Vec2(1.0f)) {
    BoxCollider& b = object(std::move(name), position, parent).add_component<BoxCollider>();
    b.set_size(size);
    return b;
  }
  RigidBody& body(SceneObject& o, BodyType type = BodyType::dynamic) {
    RigidBody& rb = o.add_component<RigidBody>();
    rb.set_body_type(type);
    return rb;
  }

  TestEngine engine_;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace bb::test

#include "platform/physics/physics_world.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/circle_collider.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/range_sensor.hpp"

namespace bb {

// Registered here because this file is always linked where physics is used; a registrar in each
// component's own file could be dropped by the linker from the static library.
BB_REGISTER_COMPONENT(RigidBody);
BB_REGISTER_COMPONENT(BoxCollider);
BB_REGISTER_COMPONENT(CircleCollider);
BB_REGISTER_COMPONENT(RangeSensor);

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsSettings settings)
    : impl_(std::make_unique<Impl>(engine, std::move(settings))) {
  engine.registry().provide(*this);
  // Objects made before the world was attached.
  for (SceneObject* root : engine.roots()) {
    for (RigidBody* rb : root->get_components_in_children<RigidBody>()) impl_->body_changed(*rb);
    for (Collider* c : root->get_components_in_children<Collider>()) impl_->collider_changed(*c);
  }
}

PhysicsWorld::~PhysicsWorld() { impl_->engine.registry().withdraw(*this); }

PhysicsWorld& PhysicsWorld::current() { return *find_one<PhysicsWorld>(); }
PhysicsWorld* PhysicsWorld::current_or_null() {
  Registry* r = registry_or_null();
  return r ? r->find<PhysicsWorld>() : nullptr;
}

const CollisionMatrix& PhysicsWorld::collisions() const { return impl_->settings.collisions; }

void PhysicsWorld::set_collisions(const CollisionMatrix& matrix) {
  impl_->settings.collisions = matrix;
  impl_->matrix_changed = true;
}

LayerMask PhysicsWorld::default_query_mask() const { return impl_->settings.default_query_mask; }

void PhysicsWorld::sync() { impl_->sync(); }

void PhysicsWorld::after_fixed_update() { impl_->step(); }

std::size_t PhysicsWorld::body_count() const { return impl_->live.size() + impl_->shots.size(); }
std::size_t PhysicsWorld::fixture_count() const { return impl_->attached.size() + impl_->swept.size(); }

}  // namespace bb

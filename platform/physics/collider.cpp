/*
 * Passes changes of a collider to the physics world and answers which body it moves with. The
 * setters store the value first and then call notify(); the queries read the world's record
 * through record_.
 */
#include "platform/physics/collider.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/rigid_body.hpp"

namespace bb {

Collider::~Collider() {
  if (record_) record_->world->collider_removed(*this);
}

// A collider without a record goes to the current world, if there is one; with neither, nothing is
// told.
void Collider::notify() {
  if (record_) {
    record_->world->collider_changed(*this);
  } else if (PhysicsWorld* w = PhysicsWorld::current_or_null()) {
    w->impl_->collider_changed(*this);
  }
}

void Collider::set_offset(Vec2 offset) {
  offset_ = offset;
  notify();
}

void Collider::set_trigger(bool trigger) {
  is_trigger_ = trigger;
  notify();
}

void Collider::shape_changed() { notify(); }

RigidBody* Collider::attached_body() const { return record_ && record_->owner ? record_->owner->rigid : nullptr; }

SceneObject& Collider::body_object() const {
  if (record_ && record_->owner) return *record_->owner->object;
  // The walk starts at the collider's own object and passes over bodies that are inactive or
  // disabled.
  for (SceneObject* o = &object(); o; o = o->parent())
    if (RigidBody* rb = o->get_component<RigidBody>(); rb && rb->active_and_enabled()) return *o;
  return object();
}

void Collider::awake() { notify(); }
void Collider::on_enable() { notify(); }
void Collider::on_disable() { notify(); }
void Collider::on_parent_changed() { notify(); }

void Collider::on_destroy() {
  if (record_) record_->world->collider_removed(*this);
}

}  // namespace bb

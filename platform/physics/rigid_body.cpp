/*
 * Keeps a body's settings in the component and passes changes on to what the world holds for it: a
 * Box2D body, a shot slot, or nothing yet. The plain setters store the value first and then update
 * the live counterpart, so values set early are not lost. Velocity getters prefer the live value,
 * because the simulation changes it. Life-cycle callbacks go through notify, which leaves the
 * world to act on the change.
 */
#include "platform/physics/rigid_body.hpp"

#include "platform/physics/internal/world_impl.hpp"

namespace bb {

namespace {
b2Body* body_of(const physics_detail::BodyRecord* r) { return r ? r->body : nullptr; }
// The world's slot of a body that is in the world as a shot.
physics_detail::ShotSlot* slot_of(const physics_detail::BodyRecord* r) {
  // live_index counts into `shots` only while the shot flag is set. The pointer is into a vector,
  // so it must not be kept while shots are added or removed.
  return r && r->shot ? &r->world->shots[r->live_index] : nullptr;
}
}  // namespace

void RigidBody::describe(Describe<RigidBody>& d) {
  // Ranges Box2D takes without asserting, and far beyond what the game's content uses.
  d.field("body_type", &RigidBody::type_, FieldRange{0, 3})
      .field("velocity", &RigidBody::velocity_, FieldRange{-1000.0f, 1000.0f})
      .field("angular_velocity", &RigidBody::angular_velocity_, FieldRange{-100000.0f, 100000.0f})
      .field("linear_damping", &RigidBody::linear_damping_, FieldRange{0.0f, 1000.0f})
      .field("angular_damping", &RigidBody::angular_damping_, FieldRange{0.0f, 1000.0f})
      .field("fixed_rotation", &RigidBody::fixed_rotation_)
      .field("mass", &RigidBody::mass_, FieldRange{0.0f, 1.0e6f});
}

RigidBody::~RigidBody() {
  if (record_) record_->world->body_removed(*this);
}

void RigidBody::notify() {
  // A body that has a record stays with that record's world, even if another is current. With no
  // world at all, nothing happens here.
  if (record_) {
    record_->world->body_changed(*this);
  } else if (PhysicsWorld* w = PhysicsWorld::current_or_null()) {
    w->impl_->body_changed(*this);
  }
}

void RigidBody::set_body_type(BodyType type) {
  if (type == type_) return;
  if (record_ && (type == BodyType::shot || type_ == BodyType::shot)) {
    // Shots live outside the simulation: the body joins the world again as the other kind.
    velocity_ = velocity();
    // Velocity is read out before this, while the body or slot still holds it.
    record_->world->destroy_body(*record_);
    type_ = type;
    notify();
    return;
  }
  if (b2Body* b = body_of(record_)) {
    // Saved first because Box2D zeroes the velocity of a body that turns static.
    velocity_ = velocity();
    b->SetType(type == BodyType::dynamic     ? b2_dynamicBody
               : type == BodyType::kinematic ? b2_kinematicBody
                                             : b2_staticBody);
    type_ = type;
    // SetType recomputes the mass from the shapes, so the component's mass is applied again.
    record_->world->apply_mass(*record_);
    if (type != BodyType::fixed) b->SetAwake(true);
  } else {
    type_ = type;
  }
}

Vec2 RigidBody::velocity() const {
  if (const b2Body* b = body_of(record_)) return {b->GetLinearVelocity().x, b->GetLinearVelocity().y};
  if (const physics_detail::ShotSlot* s = slot_of(record_)) return s->velocity;
  // A fixed body reports zero, but the stored velocity remains and shows again once the type
  // changes.
  return type_ == BodyType::fixed ? Vec2(0.0f) : velocity_;
}

void RigidBody::set_velocity(Vec2 v) {
  velocity_ = v;
  if (b2Body* b = body_of(record_)) b->SetLinearVelocity(b2Vec2(v.x, v.y));
  if (physics_detail::ShotSlot* s = slot_of(record_)) s->velocity = v;
}

float RigidBody::angular_velocity() const {
  // Box2D works in radians and this class in degrees: pi/2 reads as 90.
  if (const b2Body* b = body_of(record_)) return b->GetAngularVelocity() * rad_to_deg;
  return type_ == BodyType::fixed ? 0.0f : angular_velocity_;
}

void RigidBody::set_angular_velocity(float degrees_per_second) {
  angular_velocity_ = degrees_per_second;
  if (b2Body* b = body_of(record_)) b->SetAngularVelocity(degrees_per_second * deg_to_rad);
}

void RigidBody::set_linear_damping(float d) {
  linear_damping_ = d;
  if (b2Body* b = body_of(record_)) b->SetLinearDamping(d);
  // The slot holds its own copy of the damping, so it is flagged to be read again.
  if (physics_detail::ShotSlot* s = slot_of(record_)) s->stale = true;
}

void RigidBody::set_angular_damping(float d) {
  angular_damping_ = d;
  if (b2Body* b = body_of(record_)) b->SetAngularDamping(d);
}

void RigidBody::set_fixed_rotation(bool fixed) {
  fixed_rotation_ = fixed;
  if (b2Body* b = body_of(record_)) {
    b->SetFixedRotation(fixed);  // resets the mass from the shapes
    record_->world->apply_mass(*record_);
  }
}

void RigidBody::awake() { notify(); }
void RigidBody::on_enable() { notify(); }
void RigidBody::on_disable() { notify(); }
void RigidBody::on_parent_changed() { notify(); }

void RigidBody::on_destroy() {
  if (record_) record_->world->body_removed(*this);
}

}  // namespace bb

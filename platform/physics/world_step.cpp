// The fixed step: bodies moved by game code carried to their places, the simulation, the write
// back to transforms and the contact callbacks.

#include <cmath>
#include <numbers>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/contact.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/internal/world_math.hpp"

namespace bb {

using namespace physics_detail;

namespace {

// Moves up to this far in one step are carried by velocity, so that Box2D sweeps the shapes
// through its tree like any moving body; longer jumps are teleports (well inside the distance
// and turn Box2D clamps a step to).
constexpr float max_carried_move = 1.0f;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float max_carried_turn = 0.25f * pi;
constexpr float arrival_tolerance = 1e-4f;
constexpr float arrival_turn_tolerance = 1e-5f;

}  // namespace

// Puts Box2D's body where the record says at once.
void PhysicsWorld::Impl::place(BodyRecord& b) {
  b.body->SetTransform(b2Vec2(b.pose.position.x, b.pose.position.y), b.angle);
  b.sim_position = b.pose.position;
  b.sim_angle = b.angle;
  // A sleeping body that is placed into something must still meet it.
  if (b.body->GetType() != b2_staticBody) b.body->SetAwake(true);
}

// Bodies that game code moved go to their new places in the coming step. Setting a transform in
// Box2D re-files every shape of the body in the broad phase each time; a velocity that reaches
// the place in one step lets the step sweep the shapes, so they are re-filed only when they
// leave their margins. The added velocity is taken away again after the step.
void PhysicsWorld::Impl::carry_pending() {
  const float h = TimeState::fixed_delta;
  for (BodyRecord* b : pending) {
    b->pending = false;
    b->angle = angle_of(b->pose.rot);
    b2Body& body = *b->body;
    const b2Vec2 at = body.GetPosition();
    const float a = body.GetAngle();
    const Vec2 d = b->pose.position - Vec2(at.x, at.y);
    const float turn = std::remainder(b->angle - a, 2.0f * pi);
    if (d == Vec2(0.0f) && turn == 0.0f) continue;
    if (body.GetType() == b2_staticBody || glm::dot(d, d) > max_carried_move * max_carried_move ||
        std::fabs(turn) > max_carried_turn) {
      place(*b);
      continue;
    }
    // Damping scales a dynamic body's velocity before it moves it.
    const bool dynamic = body.GetType() == b2_dynamicBody;
    const float kv = dynamic ? 1.0f + h * body.GetLinearDamping() : 1.0f;
    const float kw = dynamic ? 1.0f + h * body.GetAngularDamping() : 1.0f;
    const b2Vec2 v0 = body.GetLinearVelocity();
    const float w0 = body.GetAngularVelocity();
    b->own_motion = v0.x != 0.0f || v0.y != 0.0f || w0 != 0.0f;
    b->own_velocity = Vec2(v0.x, v0.y) / kv;  // what the step leaves of its own motion
    b->own_angular = w0 / kw;
    // Box2D moves the centre of mass by the linear velocity and turns the body about it: a body
    // whose centre is off its origin (a robot with its blocks on one side) is carried by the
    // centre's move, or turning it on the spot would slide its origin.
    const b2Vec2 centre = body.GetLocalCenter();
    const b2Vec2 centre_move = b2Vec2(d.x, d.y) + b2Mul(b2Rot(a + turn), centre) - b2Mul(b2Rot(a), centre);
    body.SetLinearVelocity(v0 + b2Vec2(kv * centre_move.x / h, kv * centre_move.y / h));
    body.SetAngularVelocity(w0 + kw * turn / h);
    body.SetAwake(true);
    b->sim_position = b->pose.position;
    b->sim_angle = a + turn;
    b->driven = true;
    driven.push_back(b);
  }
  pending.clear();
}

// After the step: carried bodies get back the motion they had (what hitting something at the
// carrying speed did to it is not theirs to keep); one that reached its place (nothing stopped
// it, no motion of its own) keeps the transform game code gave it, rounding aside.
void PhysicsWorld::Impl::settle_driven() {
  for (BodyRecord* b : driven) {
    b->driven = false;
    b2Body& body = *b->body;
    body.SetLinearVelocity(b2Vec2(b->own_velocity.x, b->own_velocity.y));
    body.SetAngularVelocity(b->own_angular);
    if (b->own_motion) continue;
    const b2Vec2 at = body.GetPosition();
    const float a = body.GetAngle();
    if (std::fabs(at.x - b->sim_position.x) <= arrival_tolerance &&
        std::fabs(at.y - b->sim_position.y) <= arrival_tolerance &&
        std::fabs(a - b->sim_angle) <= arrival_turn_tolerance) {
      b->sim_position = {at.x, at.y};
      b->sim_angle = a;
    }
  }
  driven.clear();
}

void PhysicsWorld::Impl::BeginContact(b2Contact* contact) {
  contacts.push_back(
      {record_of_fixture(contact->GetFixtureA())->collider, record_of_fixture(contact->GetFixtureB())->collider});
}

void PhysicsWorld::Impl::write_back() {
  for (BodyRecord* b : live) {
    if (!b->rigid || b->rigid->type_ == BodyType::fixed || !b->body->IsAwake()) continue;
    const b2Transform& xf = b->body->GetTransform();
    const Vec2 p(xf.p.x, xf.p.y);
    const float angle = b->body->GetAngle();
    if (p == b->sim_position && angle == b->sim_angle) continue;
    Transform& t = b->object->transform();
    const float z = t.position().z;
    if (angle != b->sim_angle)
      t.set_position_and_rotation(Vec3(p, z), quat_from_z((angle - b->sim_angle) * rad_to_deg) * t.rotation());
    else
      t.set_position(Vec3(p, z));
    b->pose = {p, snapped(xf.q.c, xf.q.s)};
    b->angle = angle;
    b->sim_position = p;
    b->sim_angle = angle;
    b->chain_stamp = chain_stamp(&t, nullptr);
  }
}

// A collider still takes part in contacts: alive, active, in the world, and neither it nor its
// body object is being destroyed.
bool PhysicsWorld::Impl::participates(const Collider& c) {
  const ColliderRecord* r = c.record_;
  return r && r->owner && c.active_and_enabled() && !c.object().destroy_pending() &&
         !r->owner->object->destroy_pending();
}

void PhysicsWorld::Impl::dispatch_contacts() {
  std::vector<PendingContact> batch;
  batch.swap(contacts);
  auto deliver = [this](Collider& own, Collider& other) {
    if (!participates(own) || !participates(other)) return;
    SceneObject& target = *own.record_->owner->object;
    const BodyRecord& other_owner = *other.record_->owner;
    const Contact contact{own, other, *other_owner.object, other_owner.rigid};
    // Listeners added by a callback are called too; the list is read afresh each time.
    for (std::size_t i = 0; i < target.components().size(); ++i) {
      Component* comp = target.components()[i].get();
      auto* listener = engine.as<ContactListener>(*comp);
      if (!listener || !comp->active_and_enabled()) continue;
      listener->on_contact_begin(contact);
      if (!participates(own) || !participates(other)) return;
    }
  };
  for (const PendingContact& pc : batch) {
    deliver(*pc.a, *pc.b);
    deliver(*pc.b, *pc.a);
  }
  // The list's storage goes back for the next step, so that a step with contacts allocates
  // nothing once the list has grown.
  batch.clear();
  if (contacts.empty()) contacts.swap(batch);
}

void PhysicsWorld::Impl::step() {
  sync();
  carry_pending();
  world.Step(TimeState::fixed_delta, 8, 3);  // locked: no game code runs in here
  settle_driven();
  // The transforms written from here on are of body objects, and no collider's shape depends on
  // one (the nearest body above a collider is its own): these writes need no following of colliders.
  const bool colliders_in_step = engine.inner_transform_version() == synced_inner_transforms;
  write_back();
  step_shots();  // swept against the bodies where the simulation left them
  if (colliders_in_step) synced_inner_transforms = engine.inner_transform_version();
  dispatch_contacts();
}

}  // namespace bb

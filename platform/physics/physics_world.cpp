#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/circle_collider.hpp"
#include "platform/physics/contact.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/range_sensor.hpp"

namespace bb {

// Registered here because this file is always linked where physics is used; a registrar in each
// component's own file could be dropped by the linker from the static library.
BB_REGISTER_COMPONENT(RigidBody);
BB_REGISTER_COMPONENT(BoxCollider);
BB_REGISTER_COMPONENT(CircleCollider);
BB_REGISTER_COMPONENT(RangeSensor);

using namespace physics_detail;

namespace {

thread_local PhysicsWorld* current_world = nullptr;

constexpr float quarter_turn_tolerance = 1e-5f;
constexpr float min_half_extent = 0.005f;  // Box2D needs shapes with an area
constexpr unsigned stale = ~0u;
// Moves up to this far in one step are carried by velocity, so that Box2D sweeps the shapes
// through its tree like any moving body; longer jumps are teleports (well inside the distance
// and turn Box2D clamps a step to).
constexpr float max_carried_move = 1.0f;
constexpr float max_carried_turn = 0.25f * 3.14159265f;
constexpr float arrival_tolerance = 1e-4f;
constexpr float arrival_turn_tolerance = 1e-5f;

Rot2 snapped(float c, float s) {
  const float len = std::sqrt(c * c + s * s);
  if (len < 1e-12f) return {};
  c /= len;
  s /= len;
  if (std::fabs(c) < quarter_turn_tolerance) return {0.0f, s > 0.0f ? 1.0f : -1.0f};
  if (std::fabs(s) < quarter_turn_tolerance) return {c > 0.0f ? 1.0f : -1.0f, 0.0f};
  return {c, s};
}

// The turn in the plane of a rotation: where it sends the +x axis, projected on x-y.
Rot2 rot_of(Quat q) {
  return snapped(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z));
}

Rot2 compose(Rot2 a, Rot2 b) { return snapped(a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s); }
Vec2 rotate(Rot2 r, Vec2 v) { return {r.c * v.x - r.s * v.y, r.s * v.x + r.c * v.y}; }
Vec2 unrotate(Rot2 r, Vec2 v) { return {r.c * v.x + r.s * v.y, -r.s * v.x + r.c * v.y}; }
Vec2 xy(Vec3 v) { return {v.x, v.y}; }
float angle_of(Rot2 r) { return std::atan2(r.s, r.c); }

// Sum of the versions of a transform and its ancestors up to `stop` (excluded). Versions only
// grow, so the sum changes whenever any of them changes; a change of the chain itself is
// reported separately through on_parent_changed.
unsigned chain_stamp(const Transform* t, const Transform* stop) {
  unsigned sum = 0;
  for (; t && t != stop; t = t->parent()) sum += t->version();
  return sum;
}

Pose world_pose(const Transform& t) { return {xy(t.position()), rot_of(t.rotation())}; }

int layer_of(const SceneObject& o) { return std::clamp(o.layer(), 0, max_layers - 1); }

b2BodyType b2_type(BodyType t) {
  switch (t) {
    case BodyType::kinematic: return b2_kinematicBody;
    case BodyType::fixed: return b2_staticBody;
    case BodyType::dynamic: break;
  }
  return b2_dynamicBody;
}

template <class T>
void erase_value(std::vector<T*>& v, T* p) {
  if (auto it = std::find(v.begin(), v.end(), p); it != v.end()) v.erase(it);
}

ColliderRecord* record_of_fixture(b2Fixture* f) {
  return reinterpret_cast<ColliderRecord*>(f->GetUserData().pointer);
}

// The collider's shape in the frame of its body's object: its offset and turn composed through
// the local transforms between them, then scaled by the body object's world scale (Box2D bodies
// have no scale). Composing local values keeps whole-unit placements and quarter turns exact.
Geometry geometry_of(const Collider& c, const BodyRecord& b) {
  const ColliderShape shape = c.shape();
  Vec2 centre = c.offset();
  Rot2 rot;
  Vec2 scale(1.0f);
  const Transform* stop = &b.object->transform();
  for (const Transform* t = &c.transform(); t && t != stop; t = t->parent()) {
    const Vec2 ls = xy(t->local_scale());
    const Rot2 lr = rot_of(t->local_rotation());
    centre = rotate(lr, centre * ls) + xy(t->local_position());
    scale *= glm::abs(ls);
    rot = compose(lr, rot);
  }
  const Vec2 body_scale = b.scale;
  centre *= body_scale;
  scale *= glm::abs(body_scale);

  Geometry g;
  g.kind = shape.kind;
  g.centre = centre;
  g.rot = rot;
  g.half = glm::max(0.5f * shape.size * scale, Vec2(min_half_extent));
  g.radius = std::max(shape.radius * std::max(scale.x, scale.y), min_half_extent);
  return g;
}

struct QueryHit {
  float distance;  // squared centre distance for points, distance for circles
  std::uint64_t serial;
  Collider* collider;
  bool operator<(const QueryHit& o) const {
    return distance != o.distance ? distance < o.distance : serial < o.serial;
  }
};

// The query point in the collider's own frame (centred on the shape, axes along its sides).
Vec2 shape_local(const ColliderRecord& c, Vec2 p) {
  const BodyRecord& b = *c.owner;
  const Vec2 in_body = unrotate(b.pose.rot, p - b.pose.position);
  return unrotate(c.geometry.rot, in_body - c.geometry.centre);
}

bool contains(const ColliderRecord& c, Vec2 local) {
  const Geometry& g = c.geometry;
  if (g.kind == ColliderShape::Kind::circle) return glm::dot(local, local) <= g.radius * g.radius;
  return std::fabs(local.x) <= g.half.x && std::fabs(local.y) <= g.half.y;
}

float distance_to(const ColliderRecord& c, Vec2 local) {
  const Geometry& g = c.geometry;
  if (g.kind == ColliderShape::Kind::circle) return std::max(0.0f, glm::length(local) - g.radius);
  const Vec2 outside = glm::max(glm::abs(local) - g.half, Vec2(0.0f));
  return glm::length(outside);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl: records and the sync.

PhysicsWorld::Impl::Impl(Engine& e, PhysicsSettings s) : engine(e), settings(std::move(s)) {
  world.SetContactListener(this);
}

PhysicsWorld::Impl::~Impl() {
  for (auto& c : collider_records) c->collider->record_ = nullptr;
  for (auto& b : body_records) b->rigid->record_ = nullptr;
  // Fixtures and bodies go with the b2World.
}

ColliderRecord& PhysicsWorld::Impl::record_of(Collider& c) {
  if (!c.record_) {
    auto r = std::make_unique<ColliderRecord>();
    r->collider = &c;
    r->world = this;
    r->serial = next_serial++;
    r->store_index = collider_records.size();
    c.record_ = r.get();
    collider_records.push_back(std::move(r));
  }
  return *c.record_;
}

BodyRecord& PhysicsWorld::Impl::record_of(RigidBody& rb) {
  if (!rb.record_) {
    auto r = std::make_unique<BodyRecord>();
    r->rigid = &rb;
    r->object = &rb.object();
    r->world = this;
    r->store_index = body_records.size();
    rb.record_ = r.get();
    body_records.push_back(std::move(r));
  }
  return *rb.record_;
}

void PhysicsWorld::Impl::mark_collider(ColliderRecord& c) {
  if (c.dirty) return;
  c.dirty = true;
  dirty_colliders.push_back(&c);
}

void PhysicsWorld::Impl::mark_body(BodyRecord& b) {
  if (b.dirty) return;
  b.dirty = true;
  dirty_bodies.push_back(&b);
}

void PhysicsWorld::Impl::collider_changed(Collider& c) { mark_collider(record_of(c)); }

void PhysicsWorld::Impl::body_changed(RigidBody& r) { mark_body(record_of(r)); }

void PhysicsWorld::Impl::collider_removed(Collider& c) {
  ColliderRecord* r = c.record_;
  if (!r) return;
  if (r->dirty) erase_value(dirty_colliders, r);
  detach(*r);
  c.record_ = nullptr;
  const std::size_t i = r->store_index;
  std::swap(collider_records[i], collider_records.back());
  collider_records[i]->store_index = i;
  collider_records.pop_back();
}

void PhysicsWorld::Impl::body_removed(RigidBody& rb) {
  BodyRecord* r = rb.record_;
  if (!r) return;
  if (r->dirty) erase_value(dirty_bodies, r);
  if (r->body) destroy_body(*r);
  rb.record_ = nullptr;
  const std::size_t i = r->store_index;
  std::swap(body_records[i], body_records.back());
  body_records[i]->store_index = i;
  body_records.pop_back();
}

void PhysicsWorld::Impl::ensure_body(BodyRecord& b) {
  if (b.body) return;
  const Transform& t = b.object->transform();
  b.pose = world_pose(t);
  b.angle = angle_of(b.pose.rot);
  b.scale = xy(t.lossy_scale());
  b.chain_stamp = chain_stamp(&t, nullptr);
  b.sim_position = b.pose.position;
  b.sim_angle = b.angle;
  b.extent_stale = true;

  b2BodyDef def;
  def.position.Set(b.pose.position.x, b.pose.position.y);
  def.angle = b.angle;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&b);
  if (RigidBody* rb = b.rigid) {
    def.type = b2_type(rb->type_);
    if (rb->type_ != BodyType::fixed) {
      def.linearVelocity.Set(rb->velocity_.x, rb->velocity_.y);
      def.angularVelocity = rb->angular_velocity_ * deg_to_rad;
    }
    def.linearDamping = rb->linear_damping_;
    def.angularDamping = rb->angular_damping_;
    def.fixedRotation = rb->fixed_rotation_;
  } else {
    def.type = b2_staticBody;
  }
  b.body = world.CreateBody(&def);
  b.mass_dirty = true;
  b.live_index = live.size();
  live.push_back(&b);
}

void PhysicsWorld::Impl::forget_motion(BodyRecord& b) {
  if (b.pending) erase_value(pending, &b);
  if (b.driven) erase_value(driven, &b);
  b.pending = b.driven = false;
}

void PhysicsWorld::Impl::destroy_body(BodyRecord& b) {
  if (!b.body) return;
  forget_motion(b);
  for (ColliderRecord* c : b.colliders) {
    c->fixture = nullptr;  // destroyed with the body
    c->owner = nullptr;
    const std::size_t i = c->attached_index;
    attached[i] = attached.back();
    attached[i]->attached_index = i;
    attached.pop_back();
    mark_collider(*c);  // to find its next owner
  }
  b.colliders.clear();
  if (RigidBody* rb = b.rigid) {  // keeps its motion for when it comes back
    const b2Vec2 v = b.body->GetLinearVelocity();
    rb->velocity_ = {v.x, v.y};
    rb->angular_velocity_ = b.body->GetAngularVelocity() * rad_to_deg;
  }
  world.DestroyBody(b.body);
  b.body = nullptr;
  const std::size_t i = b.live_index;
  live[i] = live.back();
  live[i]->live_index = i;
  live.pop_back();
}

BodyRecord* PhysicsWorld::Impl::owner_for(Collider& c) {
  for (SceneObject* o = &c.object(); o; o = o->parent()) {
    RigidBody* rb = o->get_component<RigidBody>();
    if (rb && rb->active_and_enabled() && !o->destroy_pending()) {
      BodyRecord& b = record_of(*rb);
      ensure_body(b);
      return &b;
    }
  }
  return nullptr;
}

namespace {
b2Fixture* make_fixture(b2Body& body, ColliderRecord& c, const CollisionMatrix& matrix) {
  const Geometry& g = c.geometry;
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef def;
  if (g.kind == ColliderShape::Kind::circle) {
    circle.m_p.Set(g.centre.x, g.centre.y);
    circle.m_radius = g.radius;
    def.shape = &circle;
  } else {
    const b2Vec2 centre(g.centre.x, g.centre.y);
    // Quarter turns are built as axis-aligned boxes so that their edges stay exact.
    if (g.rot.s == 0.0f)
      box.SetAsBox(g.half.x, g.half.y, centre, 0.0f);
    else if (g.rot.c == 0.0f)
      box.SetAsBox(g.half.y, g.half.x, centre, 0.0f);
    else
      box.SetAsBox(g.half.x, g.half.y, centre, angle_of(g.rot));
    def.shape = &box;
  }
  def.density = 1.0f;
  def.friction = 0.4f;
  def.restitution = 0.0f;
  def.isSensor = c.trigger;
  def.filter.categoryBits = static_cast<std::uint16_t>(1u << c.layer);
  def.filter.maskBits = static_cast<std::uint16_t>(matrix.row(c.layer));
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
  return body.CreateFixture(&def);
}
}  // namespace

void PhysicsWorld::Impl::attach(ColliderRecord& c, BodyRecord& owner) {
  Collider& col = *c.collider;
  c.owner = &owner;
  c.geometry = geometry_of(col, owner);
  c.trigger = col.is_trigger();
  c.layer = layer_of(col.object());
  c.chain_stamp = chain_stamp(&col.transform(), &owner.object->transform());
  c.fixture = make_fixture(*owner.body, c, settings.collisions);
  owner.colliders.push_back(&c);
  owner.mass_dirty = true;
  owner.extent_stale = true;
  c.attached_index = attached.size();
  attached.push_back(&c);
  wake_around(c);
}

void PhysicsWorld::Impl::detach(ColliderRecord& c) {
  BodyRecord* owner = c.owner;
  if (!owner) return;
  if (c.fixture && owner->body) owner->body->DestroyFixture(c.fixture);
  c.fixture = nullptr;
  erase_value(owner->colliders, &c);
  const std::size_t i = c.attached_index;
  attached[i] = attached.back();
  attached[i]->attached_index = i;
  attached.pop_back();
  c.owner = nullptr;
  if (owner == c.own_static.get()) {
    destroy_body(*owner);
    c.own_static.reset();
  } else {
    owner->mass_dirty = true;
    owner->extent_stale = true;
  }
}

void PhysicsWorld::Impl::rebuild_fixture(ColliderRecord& c) {
  Collider& col = *c.collider;
  BodyRecord& owner = *c.owner;
  c.chain_stamp = chain_stamp(&col.transform(), &owner.object->transform());
  const Geometry g = geometry_of(col, owner);
  const int layer = layer_of(col.object());
  if (c.fixture && g == c.geometry && col.is_trigger() == c.trigger && layer == c.layer) return;
  if (c.fixture) owner.body->DestroyFixture(c.fixture);
  c.geometry = g;
  c.trigger = col.is_trigger();
  c.layer = layer;
  c.fixture = make_fixture(*owner.body, c, settings.collisions);
  owner.mass_dirty = true;
  owner.extent_stale = true;
  wake_around(c);
}

void PhysicsWorld::Impl::refilter(ColliderRecord& c) {
  b2Filter f;
  f.categoryBits = static_cast<std::uint16_t>(1u << c.layer);
  f.maskBits = static_cast<std::uint16_t>(settings.collisions.row(c.layer));
  c.fixture->SetFilterData(f);
  wake_around(c);
  refiltered = true;
}

// Box2D lets sleeping bodies miss fixtures that appear on them or start to meet them; the game
// expects the contact (an item dropped on an idle robot is still picked up).
void PhysicsWorld::Impl::wake_around(ColliderRecord& c) {
  struct Waker : b2QueryCallback {
    bool ReportFixture(b2Fixture* f) override {
      if (f->GetBody()->GetType() != b2_staticBody) f->GetBody()->SetAwake(true);
      return true;
    }
  } waker;
  world.QueryAABB(&waker, c.fixture->GetAABB(0));
}

// Takes the body's new place from its transform; Box2D gets it at the next step.
void PhysicsWorld::Impl::retarget(BodyRecord& b) {
  const Transform& t = b.object->transform();
  b.pose = world_pose(t);
  b.angle = angle_of(b.pose.rot);
  b.chain_stamp = chain_stamp(&t, nullptr);
  if (!b.pending) {
    b.pending = true;
    pending.push_back(&b);
  }
  const Vec2 scale = xy(t.lossy_scale());
  if (scale != b.scale) {
    b.scale = scale;
    for (ColliderRecord* c : b.colliders) mark_collider(*c);  // shapes scale with the body
  }
}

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
    b2Body& body = *b->body;
    const b2Vec2 at = body.GetPosition();
    const float a = body.GetAngle();
    const Vec2 d = b->pose.position - Vec2(at.x, at.y);
    const float turn = std::remainder(b->angle - a, 2.0f * 3.14159265f);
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

float PhysicsWorld::Impl::extent_of(BodyRecord& b) {
  if (b.extent_stale) {
    b.extent = 0.0f;
    for (const ColliderRecord* c : b.colliders) {
      const Geometry& g = c->geometry;
      const float reach = g.kind == ColliderShape::Kind::circle ? g.radius : glm::length(g.half);
      b.extent = std::max(b.extent, glm::length(g.centre) + reach);
    }
    b.extent_stale = false;
  }
  return b.extent;
}

void PhysicsWorld::Impl::apply_mass(BodyRecord& b) {
  b.mass_dirty = false;
  if (!b.body || !b.rigid || b.body->GetType() != b2_dynamicBody) return;
  b.body->ResetMassData();
  b2MassData md;
  b.body->GetMassData(&md);
  const float mass = b.rigid->mass_;
  if (mass > 0.0f && md.mass > 0.0f) {
    const float k = mass / md.mass;
    md.mass = mass;
    md.I *= k;
    b.body->SetMassData(&md);
  }
}

void PhysicsWorld::Impl::process_dirty_bodies() {
  std::vector<BodyRecord*> list;
  list.swap(dirty_bodies);
  for (BodyRecord* b : list) {
    b->dirty = false;
    RigidBody& rb = *b->rigid;
    const bool alive = rb.active_and_enabled() && !rb.object().destroy_pending();
    if (alive) {
      if (b->body) b->chain_stamp = stale;  // reparented: place it again
      ensure_body(*b);
      // Colliders beneath may now belong to this body, or no longer.
      for (Collider* c : rb.object().get_components_in_children<Collider>(false))
        mark_collider(record_of(*c));
    } else if (b->body) {
      destroy_body(*b);
    }
  }
}

void PhysicsWorld::Impl::process_dirty_colliders() {
  std::vector<ColliderRecord*> list;
  list.swap(dirty_colliders);
  for (ColliderRecord* c : list) {
    c->dirty = false;
    Collider& col = *c->collider;
    if (!col.active_and_enabled() || col.object().destroy_pending()) {
      detach(*c);
      continue;
    }
    BodyRecord* owner = owner_for(col);
    if (!owner) {
      if (c->owner && c->owner == c->own_static.get()) {
        rebuild_fixture(*c);
        continue;
      }
      detach(*c);
      c->own_static = std::make_unique<BodyRecord>();
      c->own_static->object = &col.object();
      c->own_static->world = this;
      ensure_body(*c->own_static);
      attach(*c, *c->own_static);
    } else if (c->owner == owner) {
      rebuild_fixture(*c);
    } else {
      detach(*c);
      attach(*c, *owner);
    }
  }
}

void PhysicsWorld::Impl::follow_bodies() {
  std::vector<BodyRecord*> gone;
  for (BodyRecord* b : live) {
    if (b->rigid && b->object->destroy_pending()) {
      gone.push_back(b);
      continue;
    }
    if (chain_stamp(&b->object->transform(), nullptr) != b->chain_stamp) retarget(*b);
  }
  for (BodyRecord* b : gone) destroy_body(*b);
}

void PhysicsWorld::Impl::follow_colliders() {
  std::vector<ColliderRecord*> gone;
  for (ColliderRecord* c : attached) {
    Collider& col = *c->collider;
    if (col.object().destroy_pending()) {
      gone.push_back(c);
      continue;
    }
    if (chain_stamp(&col.transform(), &c->owner->object->transform()) != c->chain_stamp)
      rebuild_fixture(*c);
    const int layer = layer_of(col.object());
    if (layer != c->layer || matrix_changed) {
      c->layer = layer;
      refilter(*c);
    }
  }
  for (ColliderRecord* c : gone) detach(*c);
  matrix_changed = false;
}

void PhysicsWorld::Impl::apply_masses() {
  for (BodyRecord* b : live)
    if (b->mass_dirty) apply_mass(*b);
}

void PhysicsWorld::Impl::sync() {
  // Bodies that were destroyed-pending are removed by follow_bodies; their colliders are then
  // dirty and settle in the second pass.
  process_dirty_bodies();
  process_dirty_colliders();
  follow_bodies();
  if (!dirty_bodies.empty()) process_dirty_bodies();
  if (!dirty_colliders.empty()) process_dirty_colliders();
  // A collider's shape depends only on the transforms between it and its body, none of which is
  // a root: while no inner transform, layer or object changed, there is nothing to follow.
  if (matrix_changed || engine.structure_version() != synced_structure ||
      engine.inner_transform_version() != synced_inner_transforms)
    follow_colliders();
  apply_masses();
  if (refiltered) {
    // Pairs that start to meet through a new filter are otherwise only found after the next
    // step's solve, one step late. The contact manager is the world's own (non-const) member.
    const_cast<b2ContactManager&>(world.GetContactManager()).FindNewContacts();
    refiltered = false;
  }
  synced_structure = engine.structure_version();
  synced_transforms = engine.transform_version();
  synced_inner_transforms = engine.inner_transform_version();
}

void PhysicsWorld::Impl::sync_for_query() {
  if (!dirty_colliders.empty() || !dirty_bodies.empty() || matrix_changed ||
      engine.structure_version() != synced_structure || engine.transform_version() != synced_transforms)
    sync();
}

// ---------------------------------------------------------------------------------------------
// The step.

void PhysicsWorld::Impl::BeginContact(b2Contact* contact) {
  contacts.push_back({record_of_fixture(contact->GetFixtureA())->collider,
                      record_of_fixture(contact->GetFixtureB())->collider});
}

void PhysicsWorld::Impl::write_back() {
  // The transforms written here are of body objects, and no collider's shape depends on one
  // (the nearest body above a collider is its own): these writes need no following of colliders.
  const bool colliders_in_step = engine.inner_transform_version() == synced_inner_transforms;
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
  if (colliders_in_step) synced_inner_transforms = engine.inner_transform_version();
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
  auto deliver = [](Collider& own, Collider& other) {
    if (!participates(own) || !participates(other)) return;
    SceneObject& target = *own.record_->owner->object;
    const BodyRecord& other_owner = *other.record_->owner;
    const Contact contact{own, other, *other_owner.object, other_owner.rigid};
    // Listeners added by a callback are called too; the list is read afresh each time.
    for (std::size_t i = 0; i < target.components().size(); ++i) {
      Component* comp = target.components()[i].get();
      auto* listener = dynamic_cast<ContactListener*>(comp);
      if (!listener || !comp->active_and_enabled()) continue;
      listener->on_contact_begin(contact);
      if (!participates(own) || !participates(other)) return;
    }
  };
  for (const PendingContact& pc : batch) {
    deliver(*pc.a, *pc.b);
    deliver(*pc.b, *pc.a);
  }
}

void PhysicsWorld::Impl::step() {
  sync();
  carry_pending();
  world.Step(TimeState::fixed_delta, 8, 3);  // locked: no game code runs in here
  settle_driven();
  write_back();
  dispatch_contacts();
}

// ---------------------------------------------------------------------------------------------
// Queries.

template <class F>
void PhysicsWorld::Impl::for_candidates(Vec2 lower, Vec2 upper, LayerMask mask, F&& f) {
  struct Callback : b2QueryCallback {
    LayerMask mask;
    F* fn;
    bool ReportFixture(b2Fixture* fixture) override {
      ColliderRecord& c = *record_of_fixture(fixture);
      const Collider& col = *c.collider;
      if ((mask & (1u << layer_of(col.object()))) == 0) return true;
      if (!col.active_and_enabled() || col.object().destroy_pending()) return true;
      (*fn)(c);
      return true;
    }
  } cb;
  cb.mask = mask;
  cb.fn = &f;
  b2AABB box;
  box.lowerBound.Set(lower.x, lower.y);
  box.upperBound.Set(upper.x, upper.y);
  world.QueryAABB(&cb, box);
}

const std::vector<ColliderRecord*>& PhysicsWorld::Impl::candidates(Vec2 lower, Vec2 upper, LayerMask mask) {
  sync_for_query();
  auto gather = [&] {
    scratch.clear();
    for_candidates(lower, upper, mask, [this](ColliderRecord& c) {
      if (!c.owner->pending) scratch.push_back(&c);
    });
    // Bodies moved since the last step are at their new places for queries, while Box2D's tree
    // still files their shapes at the old ones: near ones are asked for with the query box
    // carried along to where Box2D has the body.
    for (BodyRecord* b : pending) {
      const Vec2 near = glm::clamp(b->pose.position, lower, upper) - b->pose.position;
      const float reach = extent_of(*b) + 2.0f * b2_polygonRadius;
      if (glm::dot(near, near) > reach * reach) continue;
      const b2Transform& xf = b->body->GetTransform();
      const Rot2 sim{xf.q.c, xf.q.s};
      Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
      for (Vec2 corner : {lower, upper, Vec2(lower.x, upper.y), Vec2(upper.x, lower.y)}) {
        const Vec2 in_body = unrotate(b->pose.rot, corner - b->pose.position);
        const Vec2 there = rotate(sim, in_body) + Vec2(xf.p.x, xf.p.y);
        lo = glm::min(lo, there);
        hi = glm::max(hi, there);
      }
      for_candidates(lo, hi, mask, [this, b](ColliderRecord& c) {
        if (c.owner == b) scratch.push_back(&c);
      });
    }
  };
  gather();
  // Blocks near the point that were moved through their transforms since the last sync get
  // their shapes rebuilt before they are tested, then the broad phase is asked again.
  bool moved = false;
  for (ColliderRecord* c : scratch) {
    if (chain_stamp(&c->collider->transform(), &c->owner->object->transform()) != c->chain_stamp) {
      rebuild_fixture(*c);
      moved = true;
    }
  }
  if (moved) gather();
  return scratch;
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld.

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsSettings settings)
    : impl_(std::make_unique<Impl>(engine, std::move(settings))) {
  current_world = this;
  // Objects made before the world was attached.
  for (SceneObject* root : engine.roots()) {
    for (RigidBody* rb : root->get_components_in_children<RigidBody>()) impl_->body_changed(*rb);
    for (Collider* c : root->get_components_in_children<Collider>()) impl_->collider_changed(*c);
  }
}

PhysicsWorld::~PhysicsWorld() {
  if (current_world == this) current_world = nullptr;
}

PhysicsWorld& PhysicsWorld::current() { return *current_world; }
PhysicsWorld* PhysicsWorld::current_or_null() { return current_world; }

const CollisionMatrix& PhysicsWorld::collisions() const { return impl_->settings.collisions; }

void PhysicsWorld::set_collisions(const CollisionMatrix& matrix) {
  impl_->settings.collisions = matrix;
  impl_->matrix_changed = true;
}

LayerMask PhysicsWorld::default_query_mask() const { return impl_->settings.default_query_mask; }

void PhysicsWorld::sync() { impl_->sync(); }

void PhysicsWorld::after_fixed_update() { impl_->step(); }

std::size_t PhysicsWorld::body_count() const { return impl_->live.size(); }
std::size_t PhysicsWorld::fixture_count() const { return impl_->attached.size(); }

Collider* PhysicsWorld::overlap_point(Vec2 point, LayerMask mask) {
  QueryHit best{0.0f, 0, nullptr};
  for (ColliderRecord* c : impl_->candidates(point, point, mask)) {
    const Vec2 local = shape_local(*c, point);
    if (!contains(*c, local)) continue;
    const QueryHit hit{glm::dot(local, local), c->serial, c->collider};
    if (!best.collider || hit < best) best = hit;
  }
  return best.collider;
}

namespace {
std::vector<Collider*> sorted(std::vector<QueryHit>& hits) {
  std::sort(hits.begin(), hits.end());
  std::vector<Collider*> out;
  out.reserve(hits.size());
  for (const QueryHit& h : hits) out.push_back(h.collider);
  return out;
}
}  // namespace

std::vector<Collider*> PhysicsWorld::overlap_point_all(Vec2 point, LayerMask mask) {
  std::vector<QueryHit> hits;
  for (ColliderRecord* c : impl_->candidates(point, point, mask)) {
    const Vec2 local = shape_local(*c, point);
    if (contains(*c, local)) hits.push_back({glm::dot(local, local), c->serial, c->collider});
  }
  return sorted(hits);
}

std::vector<Collider*> PhysicsWorld::overlap_circle(Vec2 centre, float radius, LayerMask mask) {
  if (!(radius >= 0.0f)) return {};
  std::vector<QueryHit> hits;
  for (ColliderRecord* c : impl_->candidates(centre - Vec2(radius), centre + Vec2(radius), mask)) {
    const float d = distance_to(*c, shape_local(*c, centre));
    if (d <= radius) hits.push_back({d, c->serial, c->collider});
  }
  return sorted(hits);
}

}  // namespace bb

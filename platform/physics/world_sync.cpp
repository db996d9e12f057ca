// The world's records of colliders and bodies, and the sync that brings Box2D up to date with
// the scene.

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/internal/world_math.hpp"

namespace bb {

using namespace physics_detail;

namespace {

constexpr float min_half_extent = 0.005f;  // Box2D needs shapes with an area
// Written over a body's chain_stamp so that the comparison in follow_bodies finds a difference and
// calls retarget, even if no transform changed.
constexpr unsigned stale = ~0u;

b2BodyType b2_type(BodyType t) {
  switch (t) {
    case BodyType::kinematic: return b2_kinematicBody;
    case BodyType::fixed: return b2_staticBody;
    case BodyType::dynamic:
    case BodyType::shot: break;
  }
  return b2_dynamicBody;
}

template <class T>
void erase_value(std::vector<T*>& v, T* p) {
  if (auto it = std::find(v.begin(), v.end(), p); it != v.end()) v.erase(it);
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
  // Climbs from the collider's own transform and stops before the body's, whose scale is applied
  // after the loop and whose place and turn the b2Body holds. Offset (1, 0) under an unrotated
  // transform with scale 2 and position (3, 0) gives centre (5, 0). A body scale of 2 then makes
  // that (10, 0), and the total scale of 4 turns a size of 1 into a half extent of 2.
  for (const Transform* t = &c.transform(); t && t != stop; t = t->parent()) {
    const Vec2 ls = xy(t->local_scale());
    const Rot2 lr = rot_of(t->local_rotation());
    centre = rotate(lr, centre * ls) + xy(t->local_position());
    // Extents stay positive under a mirrored scale, while the centre above takes the signed scale
    // and so does move to the mirrored side.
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
  // A Box2D circle cannot become an ellipse, so the larger axis wins: radius 0.5 under scale (2,
  // 3) becomes 1.5.
  g.radius = std::max(shape.radius * std::max(scale.x, scale.y), min_half_extent);
  return g;
}

}  // namespace

PhysicsWorld::Impl::Impl(Engine& e, PhysicsSettings s) : engine(e), settings(std::move(s)) {
  world.SetContactListener(this);
}

// Components hold raw pointers to the records owned here. They are cleared first, so a component
// that outlives the world is not left with a dangling record_.
PhysicsWorld::Impl::~Impl() {
  for (auto& c : collider_records) c->collider->record_ = nullptr;
  for (auto& b : body_records) b->rigid->record_ = nullptr;
  // Fixtures and bodies go with the b2World.
}

// Creates the record on first use. It lives on the heap, so the address held by fixtures, queues
// and the component stays fixed while collider_records is reordered; store_index does change when
// a removal moves the record.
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

// The flag mirrors membership of dirty_colliders, so a collider changed several times between
// syncs is queued once.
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
  // The last record takes the freed slot and learns its new index before the pop frees r. With
  // five records and i = 1, the record at 4 moves to 1.
  std::swap(collider_records[i], collider_records.back());
  collider_records[i]->store_index = i;
  collider_records.pop_back();
}

void PhysicsWorld::Impl::body_removed(RigidBody& rb) {
  BodyRecord* r = rb.record_;
  if (!r) return;
  if (r->dirty) erase_value(dirty_bodies, r);
  destroy_body(*r);
  rb.record_ = nullptr;
  const std::size_t i = r->store_index;
  std::swap(body_records[i], body_records.back());
  body_records[i]->store_index = i;
  body_records.pop_back();
}

void PhysicsWorld::Impl::ensure_body(BodyRecord& b) {
  if (b.body || b.shot) return;
  const Transform& t = b.object->transform();
  b.pose = world_pose(t);
  b.angle = angle_of(b.pose.rot);
  b.scale = xy(t.lossy_scale());
  b.chain_stamp = chain_stamp(&t, nullptr);
  b.sim_position = b.pose.position;
  b.sim_angle = b.angle;
  b.extent_stale = true;
  if (b.rigid && b.rigid->type_ == BodyType::shot) {
    b.shot = true;
    b.live_index = shots.size();
    ShotSlot& s = shots.emplace_back();
    s.body = &b;
    s.transform = &b.object->transform();
    s.object_layer = layer_of(*b.object);
    s.position = b.pose.position;
    s.rot = b.pose.rot;
    s.velocity = b.rigid->velocity_;
    s.chain_stamp = b.chain_stamp;
    return;
  }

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

void PhysicsWorld::Impl::bounds_changed(BodyRecord& b) {
  b.extent_stale = true;
  b.shapes_stale = true;
  if (b.shot) shots[b.live_index].stale = true;
}

// Both lists hold raw pointers, so a body must leave them before it is destroyed. The flags save
// the search when it is in neither.
void PhysicsWorld::Impl::forget_motion(BodyRecord& b) {
  if (b.pending) erase_value(pending, &b);
  if (b.driven) erase_value(driven, &b);
  b.pending = b.driven = false;
}

void PhysicsWorld::Impl::destroy_body(BodyRecord& b) {
  if (!b.body && !b.shot) return;
  forget_motion(b);
  for (ColliderRecord* c : b.colliders) {
    c->fixture = nullptr;  // destroyed with the body
    c->owner = nullptr;
    unlist(*c);
    mark_collider(*c);  // to find its next owner
  }
  b.colliders.clear();
  if (b.shot) {  // keeps its motion for when it comes back
    b.shot = false;
    const std::size_t i = b.live_index;
    b.rigid->velocity_ = shots[i].velocity;
    shots[i] = shots.back();
    shots[i].body->live_index = i;
    shots.pop_back();
    return;
  }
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

// The nearest enabled RigidBody wins, starting with the collider's own object; bodies on objects
// awaiting destruction are passed over. The one found gets its b2Body at once, ready for attach.
// Null means the collider needs a static body of its own.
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
    // A sine of zero covers both no turn and a half turn, which are the same for a box. A cosine
    // of zero swaps the sides: half extents (2, 1) become (1, 2).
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
  // Each layer is one category bit, so layer 3 gives 8. Box2D lets two fixtures meet when each
  // one's mask includes the other's category.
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
  c.touching.clear();
  if (owner.body) c.fixture = make_fixture(*owner.body, c, settings.collisions);
  owner.colliders.push_back(&c);
  owner.mass_dirty = true;
  bounds_changed(owner);
  c.swept = owner.shot && &col.object() == owner.object;
  std::vector<ColliderRecord*>& list = c.swept ? swept : attached;
  c.attached_index = list.size();
  list.push_back(&c);
  if (c.fixture) wake_around(c);
}

void PhysicsWorld::Impl::unlist(ColliderRecord& c) {
  std::vector<ColliderRecord*>& list = c.swept ? swept : attached;
  const std::size_t i = c.attached_index;
  list[i] = list.back();
  list[i]->attached_index = i;
  list.pop_back();
  c.swept = false;
}

void PhysicsWorld::Impl::detach(ColliderRecord& c) {
  BodyRecord* owner = c.owner;
  if (!owner) return;
  if (c.fixture && owner->body) owner->body->DestroyFixture(c.fixture);
  c.fixture = nullptr;
  erase_value(owner->colliders, &c);
  unlist(c);
  c.owner = nullptr;
  if (owner == c.own_static.get()) {
    destroy_body(*owner);
    c.own_static.reset();
  } else {
    owner->mass_dirty = true;
    bounds_changed(*owner);
  }
}

void PhysicsWorld::Impl::rebuild_fixture(ColliderRecord& c) {
  Collider& col = *c.collider;
  BodyRecord& owner = *c.owner;
  c.chain_stamp = chain_stamp(&col.transform(), &owner.object->transform());
  const Geometry g = geometry_of(col, owner);
  const int layer = layer_of(col.object());
  const bool same = g == c.geometry && col.is_trigger() == c.trigger && layer == c.layer;
  if (same && (c.fixture || !owner.body)) return;
  if (c.fixture) owner.body->DestroyFixture(c.fixture);
  c.geometry = g;
  c.trigger = col.is_trigger();
  c.layer = layer;
  bounds_changed(owner);
  if (!owner.body) return;  // a shot's: the sweep reads the new shape
  c.fixture = make_fixture(*owner.body, c, settings.collisions);
  owner.mass_dirty = true;
  wake_around(c);
}

void PhysicsWorld::Impl::refilter(ColliderRecord& c) {
  bounds_changed(*c.owner);  // its layers
  if (!c.fixture) return;    // a shot's: the sweep reads the new layer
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
  b.pose = world_pose(t);  // its angle is worked out when it is carried: queries need none
  b.chain_stamp = chain_stamp(&t, nullptr);
  if (!b.pending) {
    b.pending = true;
    pending.push_back(&b);
  }
  const Vec2 scale = xy(t.parent() ? t.lossy_scale() : t.local_scale());
  if (scale != b.scale) {
    b.scale = scale;
    for (ColliderRecord* c : b.colliders) mark_collider(*c);  // shapes scale with the body
  }
}

// Scales the mass Box2D derives from the fixtures, all of density 1, to the RigidBody's mass. Two
// separate 1 x 1 boxes weigh 2, so a mass of 6 gives k = 3 and triples the inertia too. A mass of
// zero or less keeps Box2D's figure, and the check on md.mass prevents a division by zero.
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
      if (b->shot)  // reparented: place it again
        shots[b->live_index].chain_stamp = stale;
      else if (b->body)
        b->chain_stamp = stale;
      ensure_body(*b);
      // Colliders beneath may now belong to this body, or no longer.
      for (Collider* c : rb.object().get_components_in_children<Collider>(false)) mark_collider(record_of(*c));
    } else {
      destroy_body(*b);
    }
  }
}

// Settles each queued collider: detached when inactive, rebuilt in place when its owner is
// unchanged, moved when another RigidBody now owns it, or put on its own static body when there is
// none.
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
      // The body sits on the collider's own object, so geometry_of has no transforms to climb and
      // just scales the offset and size.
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
  // Destroying waits until the loop has ended, because destroy_body reorders live.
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
    if (chain_stamp(&col.transform(), &c->owner->object->transform()) != c->chain_stamp) rebuild_fixture(*c);
    const int layer = layer_of(col.object());
    if (layer != c->layer || matrix_changed) {
      c->layer = layer;
      refilter(*c);
    }
  }
  for (ColliderRecord* c : gone) detach(*c);
  if (matrix_changed)
    for (ShotSlot& s : shots) s.stale = true;  // what its layers meet
  matrix_changed = false;
}

void PhysicsWorld::Impl::apply_masses() {
  for (BodyRecord* b : live)
    if (b->mass_dirty) apply_mass(*b);
}

void PhysicsWorld::Impl::sync() {
  sync_scene();
  apply_masses();
  if (refiltered) {
    // Pairs that start to meet through a new filter are otherwise only found after the next
    // step's solve, one step late. The contact manager is the world's own (non-const) member.
    const_cast<b2ContactManager&>(world.GetContactManager()).FindNewContacts();
    refiltered = false;
  }
}

void PhysicsWorld::Impl::sync_scene() {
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
  synced_structure = engine.structure_version();
  synced_transforms = engine.transform_version();
  synced_inner_transforms = engine.inner_transform_version();
}

void PhysicsWorld::Impl::sync_for_query() {
  if (!dirty_colliders.empty() || !dirty_bodies.empty() || matrix_changed ||
      engine.structure_version() != synced_structure || engine.transform_version() != synced_transforms)
    sync_scene();  // masses and new pairs wait for the step
}

}  // namespace bb

#pragma once
// Private to platform/physics: the state behind PhysicsWorld and its components. Its work is
// split by concern: world_sync.cpp (records and the sync), world_step.cpp (the fixed step and
// contact callbacks), world_queries.cpp (overlap queries).

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigid_body.hpp"

namespace bb {
class Transform;
}

namespace bb::physics_detail {

// A rotation in the plane as cosine and sine, snapped to exact quarter turns when within 1e-5.
struct Rot2 {
  float c = 1.0f;
  float s = 0.0f;
};

// A placement in the plane: where a body's origin is and how it is turned.
struct Pose {
  Vec2 position{0.0f};
  Rot2 rot;
};

// A collider's shape in its body's frame.
struct Geometry {
  ColliderShape::Kind kind = ColliderShape::Kind::box;
  Vec2 centre{0.0f};
  Rot2 rot;
  Vec2 half{0.5f};    // box
  float radius = 0.5f;  // circle
  bool operator==(const Geometry& o) const {
    return kind == o.kind && centre == o.centre && rot.c == o.rot.c && rot.s == o.rot.s &&
           half == o.half && radius == o.radius;
  }
};

struct BodyRecord;

struct ColliderRecord {
  Collider* collider = nullptr;
  PhysicsWorld::Impl* world = nullptr;
  std::uint64_t serial = 0;  // order of joining the world; ties in queries go to the lower
  bool dirty = false;        // owner, shape or liveness to be worked out again at the next sync
  BodyRecord* owner = nullptr;
  b2Fixture* fixture = nullptr;
  std::unique_ptr<BodyRecord> own_static;  // the static body of a collider with no RigidBody above
  Geometry geometry;
  bool trigger = false;
  int layer = 0;
  unsigned chain_stamp = 0;  // versions between the collider's transform and its body's
  std::size_t attached_index = 0;
  std::size_t store_index = 0;
};

struct BodyRecord {
  RigidBody* rigid = nullptr;  // null for a static collider's own body
  SceneObject* object = nullptr;
  PhysicsWorld::Impl* world = nullptr;
  bool dirty = false;
  b2Body* body = nullptr;
  std::vector<ColliderRecord*> colliders;
  unsigned chain_stamp = 0;  // versions of the object's transform and all its ancestors
  Pose pose;           // of the object's transform, as last seen
  float angle = 0.0f;  // radians, of `pose`
  // Where Box2D's body is meant to be when it agrees with the transform: what write_back
  // compares against to tell a move made by the simulation from one made by game code.
  Vec2 sim_position{0.0f};
  float sim_angle = 0.0f;
  Vec2 scale{1.0f};
  bool mass_dirty = false;
  // Moved by game code since the last step: `pose` is the new place, Box2D still has the old one
  // until the step carries it there (queries look for its shapes where Box2D has them).
  bool pending = false;
  // Carried to its new place by velocity in the coming step, and the motion it gets back after.
  bool driven = false;
  bool own_motion = false;  // had a velocity of its own when it was carried
  Vec2 own_velocity{0.0f};
  float own_angular = 0.0f;  // radians per second
  // Largest distance of any of its shapes from the body's origin; stale after shape changes.
  float extent = 0.0f;
  bool extent_stale = true;
  std::size_t live_index = 0;
  std::size_t store_index = 0;
};

struct PendingContact {
  Collider* a;
  Collider* b;
};

}  // namespace bb::physics_detail

namespace bb {

struct PhysicsWorld::Impl : b2ContactListener {
  explicit Impl(Engine& e, PhysicsSettings s);
  ~Impl() override;

  // From components.
  void collider_changed(Collider& c);
  void collider_removed(Collider& c);
  void body_changed(RigidBody& r);
  void body_removed(RigidBody& r);

  void sync();
  void sync_for_query();
  void step();

  // Queries.
  template <class F>
  void for_candidates(Vec2 lower, Vec2 upper, LayerMask mask, F&& f);
  // Eligible colliders whose broad-phase boxes touch the query box, brought up to date.
  const std::vector<physics_detail::ColliderRecord*>& candidates(Vec2 lower, Vec2 upper, LayerMask mask);

  void BeginContact(b2Contact* contact) override;

  // Sync parts.
  void process_dirty_bodies();
  void process_dirty_colliders();
  void follow_bodies();
  void forget_motion(physics_detail::BodyRecord& b);
  void follow_colliders();
  void apply_masses();
  void ensure_body(physics_detail::BodyRecord& b);
  void destroy_body(physics_detail::BodyRecord& b);
  void attach(physics_detail::ColliderRecord& c, physics_detail::BodyRecord& owner);
  void detach(physics_detail::ColliderRecord& c);
  void rebuild_fixture(physics_detail::ColliderRecord& c);
  void refilter(physics_detail::ColliderRecord& c);
  void wake_around(physics_detail::ColliderRecord& c);
  void place(physics_detail::BodyRecord& b);
  void retarget(physics_detail::BodyRecord& b);
  void carry_pending();
  void settle_driven();
  float extent_of(physics_detail::BodyRecord& b);
  void apply_mass(physics_detail::BodyRecord& b);
  void write_back();
  void dispatch_contacts();
  static bool participates(const Collider& c);
  physics_detail::BodyRecord* owner_for(Collider& c);
  void mark_collider(physics_detail::ColliderRecord& c);
  void mark_body(physics_detail::BodyRecord& b);
  physics_detail::ColliderRecord& record_of(Collider& c);
  physics_detail::BodyRecord& record_of(RigidBody& r);

  Engine& engine;
  PhysicsSettings settings;
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<std::unique_ptr<physics_detail::ColliderRecord>> collider_records;
  std::vector<std::unique_ptr<physics_detail::BodyRecord>> body_records;  // of RigidBody components
  std::vector<physics_detail::ColliderRecord*> dirty_colliders;
  std::vector<physics_detail::BodyRecord*> dirty_bodies;
  std::vector<physics_detail::BodyRecord*> live;            // bodies in the simulation
  std::vector<physics_detail::ColliderRecord*> attached;    // colliders in the simulation
  std::vector<physics_detail::BodyRecord*> pending;         // moved by game code, not yet carried
  std::vector<physics_detail::BodyRecord*> driven;          // carried by velocity in this step
  std::vector<physics_detail::PendingContact> contacts;
  std::vector<physics_detail::ColliderRecord*> scratch;  // query candidates
  std::uint64_t next_serial = 1;
  bool matrix_changed = false;
  bool refiltered = false;
  std::uint64_t synced_structure = ~std::uint64_t{0};
  std::uint64_t synced_transforms = ~std::uint64_t{0};
  std::uint64_t synced_inner_transforms = ~std::uint64_t{0};
};

}  // namespace bb

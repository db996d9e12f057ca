#pragma once
// Private to platform/physics: the state behind PhysicsWorld and its components. Its work is
// split by concern: world_sync.cpp (records and the sync), world_step.cpp (the fixed step and
// contact callbacks), world_shots.cpp (shot bodies, moved and swept outside Box2D),
// world_queries.cpp (overlap queries).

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
  Vec2 half{0.5f};      // box
  float radius = 0.5f;  // circle
  bool operator==(const Geometry& o) const {
    return kind == o.kind && centre == o.centre && rot.c == o.rot.c && rot.s == o.rot.s && half == o.half &&
           radius == o.radius;
  }
};

struct BodyRecord;
struct ColliderRecord;

// Where one of a body's shapes lies in the body's frame, for the shots' sweep to pass over the
// shapes it cannot reach without reading their records.
struct ShapeBounds {
  Vec2 lower, upper;
  LayerMask layer;  // its bit
  ColliderRecord* collider;
};

// A body's shape bounds, filed by the square cell of the body's frame that holds each one's
// centre, so that a shot near a robot of many blocks looks at the few blocks near its path.
// Bodies of few shapes have one cell.
struct ShapeGrid {
  std::vector<ShapeBounds> shapes;        // by cell
  std::vector<std::uint32_t> cell_start;  // runs in `shapes`, nx * ny + 1
  Vec2 origin{0.0f};                      // the low corner of cell 0
  float cell = 1.0f;
  int nx = 1, ny = 1;
  Vec2 largest_half{0.0f};        // how far a shape reaches out of its centre's cell, at most
  Vec2 lower{0.0f}, upper{0.0f};  // the box that holds all the shapes
};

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
  unsigned chain_stamp = 0;        // versions between the collider's transform and its body's
  std::size_t attached_index = 0;  // in `attached`, or in `swept`
  // A shot's collider on the shot's own object: its shape can change only through its own
  // setters and the shot's scale, and its layer is the shot's, so it is not followed with the rest.
  bool swept = false;
  std::size_t store_index = 0;
  // Of a shot's collider: the serials of the colliders it overlapped at the end of the last step.
  std::vector<std::uint64_t> touching;
};

struct BodyRecord {
  RigidBody* rigid = nullptr;  // null for a static collider's own body
  SceneObject* object = nullptr;
  PhysicsWorld::Impl* world = nullptr;
  bool dirty = false;
  b2Body* body = nullptr;
  bool shot = false;  // in the world as a shot body: no Box2D body, moved by the world itself
  std::vector<ColliderRecord*> colliders;
  unsigned chain_stamp = 0;  // versions of the object's transform and all its ancestors
  Pose pose;                 // of the object's transform, as last seen
  float angle = 0.0f;        // radians, of `pose` (once carried, when it is pending)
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
  // Largest distance of any of its shapes from the body's origin, and the layers of its
  // colliders; stale after shape and layer changes.
  float extent = 0.0f;
  LayerMask layers = 0;
  bool extent_stale = true;
  ShapeGrid shapes;  // its colliders' bounds, for shots
  bool shapes_stale = true;
  unsigned sweep_stamp = 0;    // the last shot sweep that looked at this body
  std::size_t live_index = 0;  // in `live`, or in `shots` for a shot body
  std::size_t store_index = 0;
};

struct PendingContact {
  Collider* a;
  Collider* b;
};

// A shot body as the step reads it, kept together in one array so that the shots' step walks
// memory in order and touches a shot's records only when it comes near something.
struct ShotSlot {
  BodyRecord* body;
  Transform* transform;  // of the body's object
  Vec2 position{0.0f};   // of the body's origin, in the world
  Rot2 rot;
  Vec2 velocity{0.0f};   // units per second: the RigidBody's while it is a shot
  Vec2 move{0.0f};       // this step's
  float damping = 0.0f;  // linear, per second
  float reach = 0.0f;    // largest distance of its shapes from its origin
  int object_layer = 0;  // of the shot's object, as its colliders there have it
  LayerMask layers = 0;  // its colliders' layers
  LayerMask meets = 0;   // the layers they meet
  unsigned chain_stamp = 0;
  bool stale = true;      // shapes, layers, matrix or damping changed: reach, meets, damping again
  bool touching = false;  // some collider of it overlapped something at the end of the last step
};

// What the shot sweep keeps from one step to the next so that it allocates nothing once grown:
// the bodies shots may meet filed in a spatial hash of square cells, and the step's hits.
struct ShotScratch {
  struct CellRange {  // of the hash's square cells, both ends included
    int x0, y0, x1, y1;
    long count() const { return long(x1 - x0 + 1) * long(y1 - y0 + 1); }
  };
  struct Target {
    BodyRecord* body;
    Vec2 lower, upper;  // world bounds
    LayerMask layers;   // of its colliders
    CellRange cells;
  };
  struct Filed {  // a target as its cells list it
    Vec2 lower, upper;
    LayerMask layers;
    std::uint32_t target;
  };
  struct Hit {
    float along;  // where on the path the contact begins, 0 (start) to 1 (end)
    std::uint64_t shot_serial, other_serial;
    Collider* shot;
    Collider* other;
    bool operator<(const Hit& o) const {
      if (along != o.along) return along < o.along;
      return shot_serial != o.shot_serial ? shot_serial < o.shot_serial : other_serial < o.other_serial;
    }
  };
  std::vector<Target> targets;
  std::vector<std::uint32_t> near;          // targets near the shot being swept
  std::vector<std::uint32_t> bucket_start;  // cells' runs in `filed`, by hash bucket
  std::vector<Filed> filed;
  std::vector<std::uint32_t> everywhere;  // targets too large to file by cell
  std::vector<std::uint32_t> fill;        // where each bucket's run is filled up to
  std::vector<Hit> hits;
  std::vector<std::uint64_t> touching;
  std::vector<ShapeBounds> unfiled_shapes;
  unsigned stamp = 0;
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

  void sync();        // all of it, before a step
  void sync_scene();  // what queries need: records, bodies and shapes where the scene has them
  void sync_for_query();
  void step();

  // Shot bodies (world_shots.cpp).
  void step_shots();
  bool follow_shot(physics_detail::ShotSlot& s);
  void file_targets(LayerMask wanted, bool with_shots);
  void refresh(physics_detail::ShotSlot& s);
  const physics_detail::ShapeGrid& shapes_of(physics_detail::BodyRecord& b);
  void gather_near(const physics_detail::ShotSlot& s, Vec2 lower, Vec2 upper,
                   const physics_detail::ShotScratch::CellRange& cells);
  void sweep_collider(const physics_detail::ShotSlot& s, physics_detail::ColliderRecord& c);
  void move_shot(physics_detail::ShotSlot& s, bool plain);
  // Shapes or layers of a body changed: its bounds, and a shot's slot, are worked out again.
  void bounds_changed(physics_detail::BodyRecord& b);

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
  void unlist(physics_detail::ColliderRecord& c);  // from `attached` or `swept`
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
  std::vector<physics_detail::BodyRecord*> live;          // bodies in the simulation
  std::vector<physics_detail::ShotSlot> shots;            // shot bodies, outside it
  std::vector<physics_detail::ColliderRecord*> attached;  // colliders in the simulation, or on shots' children
  std::vector<physics_detail::ColliderRecord*> swept;     // colliders on shot bodies' own objects
  std::vector<physics_detail::BodyRecord*> pending;       // moved by game code, not yet carried
  std::vector<physics_detail::BodyRecord*> driven;        // carried by velocity in this step
  std::vector<physics_detail::PendingContact> contacts;
  std::vector<physics_detail::ColliderRecord*> scratch;  // query candidates
  physics_detail::ShotScratch shot_scratch;
  std::uint64_t next_serial = 1;
  bool matrix_changed = false;
  bool refiltered = false;
  std::uint64_t synced_structure = ~std::uint64_t{0};
  std::uint64_t synced_transforms = ~std::uint64_t{0};
  std::uint64_t synced_inner_transforms = ~std::uint64_t{0};
};

}  // namespace bb

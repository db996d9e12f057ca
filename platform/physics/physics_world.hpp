#pragma once
// The 2D physics world of one engine: a subsystem that follows the colliders and bodies of the
// scene, steps them once per fixed step (0.02 s), writes moved bodies back to their transforms
// and then delivers contact-begin events (contact.hpp).
//
// Order within each fixed step (after the components' fixed_update):
//   1. sync: every change to colliders, bodies, transforms and layers since the last sync is
//      applied (new, removed, moved, reparented, activated or deactivated objects);
//   2. the simulation advances by 0.02 s (the world is locked; no game code runs);
//   3. dynamic and kinematic bodies that moved write their transforms back;
//   4. shot bodies (rigid_body.hpp) sweep their paths against the bodies where step 2 left them
//      and write their new places back;
//   5. contact-begin callbacks.
//
// Queries (queries.hpp) see the scene as it is when they are made: a query after any change to
// the scene (objects, layers, or any transform) syncs first.
//
// One world per engine: constructing one makes it the engine's world (find_one<PhysicsWorld>()).
// Attach it to the engine before creating physics objects (objects that exist already are picked
// up when it is constructed).

#include <memory>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/physics/collision_matrix.hpp"
#include "platform/physics/physics_settings.hpp"

namespace bb {

class Collider;
class Engine;
class RigidBody;

class PhysicsWorld : public Subsystem {
 public:
  explicit PhysicsWorld(Engine& engine, PhysicsSettings settings = {});
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The current engine's world; current() must only be called where one exists.
  static PhysicsWorld& current();
  static PhysicsWorld* current_or_null();

  // ---- Layers. ----
  const CollisionMatrix& collisions() const;
  // Takes effect at the next step.
  void set_collisions(const CollisionMatrix& matrix);
  LayerMask default_query_mask() const;

  // ---- Queries (see queries.hpp for the exact rules). ----
  Collider* overlap_point(Vec2 point, LayerMask mask);
  std::vector<Collider*> overlap_point_all(Vec2 point, LayerMask mask);
  std::vector<Collider*> overlap_circle(Vec2 centre, float radius, LayerMask mask);

  // Applies every pending change now (step 1 above).
  void sync();

  // One fixed step: sync, simulate 0.02 s, write back, contact callbacks.
  void after_fixed_update() override;

  // For benchmarks and diagnostics.
  std::size_t body_count() const;     // bodies in the world, static colliders' own and shots included
  std::size_t fixture_count() const;  // colliders in the world, shots' included

  struct Impl;

 private:
  friend class Collider;
  friend class RigidBody;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb

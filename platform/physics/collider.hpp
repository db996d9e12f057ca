#pragma once
// A collider: a 2D shape on a scene object, in the object's local space (its position, z angle and
// scale place it; the shape lies in the x-y plane).
//
// Colliders on an object and on its descendants belong to the nearest active ancestor RigidBody
// (the object's own included) and move with it as one compound body. A collider with no body
// above it is static: it stays where its transform puts it and never reports contacts with other
// static colliders. Whatever happens to the collider's object (moved through its transform,
// reparented, activated, deactivated, destroyed, put on another layer) takes effect at the next
// physics step; see PhysicsWorld for when queries see it.
//
// A trigger collider reports contacts but does not push or get pushed. Triggers of the simulation
// take the cheap path (no continuous collision): overlaps are found at the end of each 0.02 s
// step, so a trigger of size d misses a collider of width w when it moves more than w + d in one
// step. Colliders of shot bodies (rigid_body.hpp) are swept along their path instead and miss
// nothing at any speed; that is what projectiles use.
//
// Sizes below 0.01 units are taken as 0.01. Scale along the chain of parents multiplies sizes
// (|scale.x| and |scale.y| separately; exact without rotated non-uniform scale).

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/physics/physics_world.hpp"

namespace bb {

class RigidBody;
namespace physics_detail {
struct ColliderRecord;
}

// The shape a collider asks the world to build.
struct ColliderShape {
  enum class Kind { box, circle };
  Kind kind = Kind::box;
  Vec2 size{1.0f};      // box: full width and height, local units
  float radius = 0.5f;  // circle: local units (scaled by the larger of |scale.x|, |scale.y|)
};

class Collider : public Component {
 public:
  ~Collider() override;

  // Centre of the shape relative to the object's origin, local units.
  Vec2 offset() const { return offset_; }
  void set_offset(Vec2 offset);

  bool is_trigger() const { return is_trigger_; }
  void set_trigger(bool trigger);

  virtual ColliderShape shape() const = 0;

  // The body this collider moved with at the last physics update; null when static.
  RigidBody* attached_body() const;
  // The object that receives this collider's contacts: the attached body's object, or the
  // collider's own object when it is static. Before its first physics update, the object of the
  // nearest enabled RigidBody above it (or its own).
  SceneObject& body_object() const;

  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void on_parent_changed() override;
  void on_destroy() override;

 protected:
  // Tells the world that the shape changed (derived setters call it).
  void shape_changed();

 private:
  friend struct PhysicsWorld::Impl;
  void notify();

  Vec2 offset_{0.0f};
  bool is_trigger_ = false;
  physics_detail::ColliderRecord* record_ = nullptr;  // owned by the world

 protected:
  template <class T>
  static void describe_collider(Describe<T>& d) {
    d.field("offset", static_cast<Vec2 T::*>(&Collider::offset_))
        .field("is_trigger", static_cast<bool T::*>(&Collider::is_trigger_));
  }
};

}  // namespace bb

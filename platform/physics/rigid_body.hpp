#pragma once
// A 2D rigid body on a scene object. It carries every collider on its object and on descendants
// that have no nearer body of their own, as one compound body placed at the object's origin.
// There is no gravity.
//
// Moving the object through its transform places the body there at the next step (a teleport:
// nothing is pushed on the way). A dynamic, kinematic or shot body that physics moves writes its
// new position and z angle back to the transform after each step.
//
// Body types: dynamic bodies are moved by velocity and pushed by contacts; kinematic bodies move
// by their velocity only and push dynamic ones; static bodies do not move. Contacts are reported
// only where at least one of the two bodies is dynamic or a shot.
//
// Shot bodies are for projectiles: small, fast, many and short-lived. The world moves them itself,
// outside the simulation: in each step a shot goes its velocity times 0.02 s in a straight line
// and each of its colliders is swept along that path against the colliders of every other body
// on the layers its own layer meets. Whatever the path touches starts a contact (reported after
// the simulation's own, in the order along the path), however thin it is and however fast the
// shot flies, and a shot that appears inside a collider touches it at its first step. A contact
// begins once and lasts while the shot still overlaps at the end of later steps. The colliders
// are tested where the step leaves them. Shots neither push nor get pushed (their colliders
// count as triggers), never turn (angular velocity is ignored), take linear damping like a
// dynamic body, meet each other only where the matrix lets their layers meet, and are not
// found by queries. Moving a shot through its transform puts it there: nothing on the way is
// touched.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/physics/physics_world.hpp"

namespace bb {

namespace physics_detail {
struct BodyRecord;
}

// Numbers as configured in files: "body_type": 0 dynamic, 1 kinematic, 2 static, 3 shot.
enum class BodyType { dynamic = 0, kinematic = 1, fixed = 2, shot = 3 };

class RigidBody : public Component {
  BB_COMPONENT(RigidBody)

 public:
  ~RigidBody() override;
  static void describe(Describe<RigidBody>& d);

  BodyType body_type() const { return type_; }
  void set_body_type(BodyType type);

  // Linear velocity, units per second.
  Vec2 velocity() const;
  void set_velocity(Vec2 v);
  // Angular velocity, degrees per second, counter-clockwise.
  float angular_velocity() const;
  void set_angular_velocity(float degrees_per_second);

  // Velocity lost per second, as a fraction (Box-style damping: v *= 1 / (1 + dt * damping)).
  float linear_damping() const { return linear_damping_; }
  void set_linear_damping(float d);
  float angular_damping() const { return angular_damping_; }
  void set_angular_damping(float d);

  // A body with fixed rotation is never turned by contacts.
  bool fixed_rotation() const { return fixed_rotation_; }
  void set_fixed_rotation(bool fixed);

  // Mass in mass units, whatever the colliders' areas; inertia follows the colliders' shapes.
  float mass() const { return mass_; }

  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void on_parent_changed() override;
  void on_destroy() override;

 private:
  friend struct PhysicsWorld::Impl;
  void notify();

  BodyType type_ = BodyType::dynamic;
  Vec2 velocity_{0.0f};            // used until the body exists in the world
  float angular_velocity_ = 0.0f;  // degrees per second, likewise
  float linear_damping_ = 0.0f;
  float angular_damping_ = 0.05f;
  bool fixed_rotation_ = false;
  float mass_ = 1.0f;
  physics_detail::BodyRecord* record_ = nullptr;  // owned by the world
};

}  // namespace bb

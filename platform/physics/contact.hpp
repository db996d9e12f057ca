#pragma once
// Contact-begin events.
//
// After each fixed step, every pair of colliders that started touching in that step is reported
// to the components of both sides' body objects (Collider::body_object) that implement
// ContactListener, one call per pair and side, in the order the pairs began (pairs with a shot
// body's collider last, in the order along the shots' paths). Compound bodies get one call per
// touching collider pair, so a robot learns which of its blocks was hit.
//
// Callbacks run outside the physics step: creating, destroying, moving or reparenting objects in
// them is safe and takes effect at the next step. Once an object is destroyed or deactivated (by
// a callback or before), the contacts still queued for it are dropped: neither it nor the other
// side hears of them. Disabled listener components are skipped.

namespace bb {

class Collider;
class RigidBody;
class SceneObject;

struct Contact {
  Collider& own;              // the receiving side's collider (which block was touched)
  Collider& other;            // the collider it touched
  SceneObject& other_object;  // the other side's body object
  RigidBody* other_body;      // the other side's body; null when it is a static collider
};

class ContactListener {
 public:
  virtual void on_contact_begin(const Contact& contact) = 0;

 protected:
  virtual ~ContactListener() = default;
};

}  // namespace bb

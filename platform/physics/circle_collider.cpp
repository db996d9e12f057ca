/*
 * Supplies a circle to the physics world; the box size in its shape is zero, since only the radius
 * describes it.
 */
#include "platform/physics/circle_collider.hpp"

namespace bb {

void CircleCollider::describe(Describe<CircleCollider>& d) {
  describe_collider(d);
  d.field("radius", &CircleCollider::radius_, bb::FieldRange{0.001f, 1000.0f});
}

void CircleCollider::set_radius(float radius) {
  radius_ = radius;
  shape_changed();
}

ColliderShape CircleCollider::shape() const { return {ColliderShape::Kind::circle, Vec2(0.0f), radius_}; }

}  // namespace bb

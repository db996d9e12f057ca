/*
 * Supplies a rectangle to the physics world; set_size stores first, then notifies, even when the
 * size is unchanged.
 */
#include "platform/physics/box_collider.hpp"

namespace bb {

void BoxCollider::describe(Describe<BoxCollider>& d) {
  describe_collider(d);
  d.field("size", &BoxCollider::size_, bb::FieldRange{0.001f, 1000.0f});
}

void BoxCollider::set_size(Vec2 size) {
  size_ = size;
  shape_changed();
}

ColliderShape BoxCollider::shape() const { return {ColliderShape::Kind::box, size_, 0.0f}; }

}  // namespace bb

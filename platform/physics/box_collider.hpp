#pragma once
// A rectangle collider, axis-aligned in its object's local space.

#include "platform/physics/collider.hpp"

namespace bb {

class BoxCollider : public Collider {
  BB_COMPONENT(BoxCollider)

 public:
  static void describe(Describe<BoxCollider>& d);

  // Full width and height, local units.
  Vec2 size() const { return size_; }
  void set_size(Vec2 size);

  ColliderShape shape() const override;

 private:
  Vec2 size_{1.0f};
};

}  // namespace bb

#pragma once
// A circle collider.

#include "platform/physics/collider.hpp"

namespace bb {

class CircleCollider : public Collider {
  BB_COMPONENT(CircleCollider)

 public:
  static void describe(Describe<CircleCollider>& d);

  // Local units; scaled by the larger of the object's |scale.x| and |scale.y|.
  float radius() const { return radius_; }
  void set_radius(float radius);

  ColliderShape shape() const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace bb

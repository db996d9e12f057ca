#pragma once
// A range sensor: on request, finds the colliders within `range` of its object's position on the
// `layers` it watches, leaving out the colliders of its own body (its robot), and keeps the
// nearest one until the next detection.

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/physics/collision_matrix.hpp"

namespace bb {

class Collider;

class RangeSensor : public Component {
  BB_COMPONENT(RangeSensor)

 public:
  static void describe(Describe<RangeSensor>& d);

  // Units.
  float range() const { return range_; }
  void set_range(float range) { range_ = range; }
  // Watched layers. Files name them: "layers": ["robot", "box_kill"].
  LayerMask layers() const;
  void set_layers(LayerMask mask);

  // A fresh detection pass; returns whether anything was found.
  bool detect();
  // The nearest collider of the last pass (measured to its nearest point) and its body object
  // (a robot's root for a block); empty when nothing was found or it has been removed since.
  Collider* nearest_collider() const { return nearest_collider_.get(); }
  SceneObject* nearest_object() const { return nearest_object_.get(); }

 private:
  float range_ = 10.0f;
  std::vector<std::string> layer_names_;
  LayerMask mask_ = 0;
  bool mask_set_ = false;
  Ref<Collider> nearest_collider_;
  Ref<SceneObject> nearest_object_;
};

}  // namespace bb

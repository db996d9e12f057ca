/*
 * Answers a range check with one circle query and remembers the nearest collider that belongs to
 * another body. Nothing updates between calls to detect.
 */
#include "platform/physics/range_sensor.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/queries.hpp"
#include "platform/physics/rigid_body.hpp"

namespace bb {

void RangeSensor::describe(Describe<RangeSensor>& d) {
  d.field("range", &RangeSensor::range_, bb::FieldRange{0.0f, 1000.0f}).field("layers", &RangeSensor::layer_names_);
}

LayerMask RangeSensor::layers() const {
  // The flag, not the mask's value, decides: a mask of 0 set by code still overrides the
  // configured names.
  if (mask_set_) return mask_;
  LayerMask m = 0;
  for (const std::string& n : layer_names_)
    if (int i = layer_index(n); i >= 0 && i < max_layers) m |= 1u << i;
  return m;
}

void RangeSensor::set_layers(LayerMask mask) {
  mask_ = mask;
  mask_set_ = true;
}

bool RangeSensor::detect() {
  // Cleared first, so a pass that finds nothing does not leave the previous result behind.
  nearest_collider_.reset();
  nearest_object_.reset();
  const RigidBody* own_body = object().get_component_in_parent<RigidBody>();
  const SceneObject* own = own_body ? &own_body->object() : &object();
  const Vec3 p = transform().position();
  // Hits arrive nearest first, so the first one from a foreign body is the answer.
  for (Collider* c : overlap_circle(Vec2(p.x, p.y), range_, layers())) {
    SceneObject& body = c->body_object();
    if (&body == own) continue;
    nearest_collider_.reset(c);
    nearest_object_.reset(&body);
    return true;
  }
  return false;
}

}  // namespace bb

#pragma once
// Private to platform/physics: the plane geometry the world's sync, step and queries share, and
// how it reads placements, layers and versions off the scene.

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/internal/world_impl.hpp"

namespace bb::physics_detail {

inline constexpr float quarter_turn_tolerance = 1e-5f;

inline Rot2 snapped(float c, float s) {
  const float len = std::sqrt(c * c + s * s);
  if (len < 1e-12f) return {};
  c /= len;
  s /= len;
  if (std::fabs(c) < quarter_turn_tolerance) return {0.0f, s > 0.0f ? 1.0f : -1.0f};
  if (std::fabs(s) < quarter_turn_tolerance) return {c > 0.0f ? 1.0f : -1.0f, 0.0f};
  return {c, s};
}

// The turn in the plane of a rotation: where it sends the +x axis, projected on x-y.
inline Rot2 rot_of(Quat q) { return snapped(1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z)); }

inline Rot2 compose(Rot2 a, Rot2 b) { return snapped(a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s); }
inline Vec2 rotate(Rot2 r, Vec2 v) { return {r.c * v.x - r.s * v.y, r.s * v.x + r.c * v.y}; }
inline Vec2 unrotate(Rot2 r, Vec2 v) { return {r.c * v.x + r.s * v.y, -r.s * v.x + r.c * v.y}; }
inline Vec2 xy(Vec3 v) { return {v.x, v.y}; }
inline float angle_of(Rot2 r) { return std::atan2(r.s, r.c); }

// Sum of the versions of a transform and its ancestors up to `stop` (excluded). Versions only
// grow, so the sum changes whenever any of them changes; a change of the chain itself is
// reported separately through on_parent_changed.
inline unsigned chain_stamp(const Transform* t, const Transform* stop) {
  unsigned sum = 0;
  for (; t && t != stop; t = t->parent()) sum += t->version();
  return sum;
}

inline Pose world_pose(const Transform& t) {
  if (!t.parent()) return {xy(t.local_position()), rot_of(t.local_rotation())};  // a root: no walk
  return {xy(t.position()), rot_of(t.rotation())};
}

inline int layer_of(const SceneObject& o) { return std::clamp(o.layer(), 0, max_layers - 1); }

inline ColliderRecord* record_of_fixture(b2Fixture* f) {
  return reinterpret_cast<ColliderRecord*>(f->GetUserData().pointer);
}

}  // namespace bb::physics_detail

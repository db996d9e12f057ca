#include "platform/core/math.hpp"

#include <algorithm>
#include <cmath>

namespace bb {
namespace {
Quat axis_angle(float degrees, Vec3 axis) { return glm::angleAxis(degrees * deg_to_rad, axis); }
}  // namespace

float wrap_degrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;  // fmod of a tiny negative number can round up to 360
  return d;
}

Quat quat_from_euler(Vec3 d) {
  // z first, then x, then y: q = qy * qx * qz.
  return axis_angle(d.y, {0, 1, 0}) * axis_angle(d.x, {1, 0, 0}) * axis_angle(d.z, {0, 0, 1});
}

Vec3 euler_from_quat(Quat q) {
  q = glm::normalize(q);
  // Rotation matrix of q = Ry * Rx * Rz; solve for the angles.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float m12 = 2.0f * (y * z - w * x);  // row 1, column 2
  const float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ax, ay, az;
  if (std::abs(sx) < 0.9999995f) {
    ax = std::asin(sx);
    const float m02 = 2.0f * (x * z + w * y);
    const float m22 = 1.0f - 2.0f * (x * x + y * y);
    const float m10 = 2.0f * (x * y + w * z);
    const float m11 = 1.0f - 2.0f * (x * x + z * z);
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {
    // Gimbal lock: x is +-90 degrees; put the whole remaining turn into y.
    ax = sx > 0 ? 1.57079633f : -1.57079633f;
    const float m01 = 2.0f * (x * y - w * z);
    const float m00 = 1.0f - 2.0f * (y * y + z * z);
    ay = std::atan2(-m01, m00) * (sx > 0 ? 1.0f : -1.0f);
    az = 0.0f;
  }
  return {wrap_degrees(ax * rad_to_deg), wrap_degrees(ay * rad_to_deg), wrap_degrees(az * rad_to_deg)};
}

Quat quat_from_z(float degrees) { return axis_angle(degrees, {0, 0, 1}); }

Quat nlerp(Quat a, Quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (glm::dot(a, b) < 0.0f) b = -b;
  Quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  return glm::normalize(r);
}

Vec3 move_towards(Vec3 from, Vec3 to, float max_step) {
  const Vec3 d = to - from;
  const float len = glm::length(d);
  if (len <= max_step || len == 0.0f) return to;
  return from + d / len * max_step;
}

}  // namespace bb

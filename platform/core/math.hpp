#pragma once
// Vector and rotation types of the engine, and the angle conventions the game relies on.
//
// Angles are degrees. Euler angles use the order z, then x, then y (a rotation about z is applied
// first); read back they lie in [0, 360). In the 2D plane, an angle about z is counter-clockwise
// from the +x axis.

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace bb {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;   // w, x, y, z
using Color = glm::vec4;  // r, g, b, a in 0..1

inline constexpr float rad_to_deg = 57.29578f;  // the factor the game multiplies atan2 results by
inline constexpr float deg_to_rad = 1.0f / rad_to_deg;

inline Quat identity_rotation() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

// Rotation from Euler angles in degrees: z applied first, then x, then y.
Quat quat_from_euler(Vec3 degrees);
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 euler_from_quat(Quat q);
// Rotation by `degrees` about the z axis (counter-clockwise seen from +z looking down).
Quat quat_from_z(float degrees);
// Normalised linear interpolation from a to b along the shorter arc; t is clamped to 0..1.
Quat nlerp(Quat a, Quat b, float t);
// Moves `from` towards `to` by at most `max_step` (never past `to`).
Vec3 move_towards(Vec3 from, Vec3 to, float max_step);
// Wraps degrees into [0, 360).
float wrap_degrees(float degrees);

}  // namespace bb

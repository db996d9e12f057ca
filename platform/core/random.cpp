/*
 * Draws numbers, points and rotations from one generator per Random object, so results depend on
 * the seed and on the order of the calls. The circle and rotation draws are built on the float
 * draws.
 */
#include "platform/core/random.hpp"

#include <cmath>

namespace bb {

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(gen_);
}

float Random::range(float lo, float hi) {
  if (hi <= lo) return lo;
  // Uniform on the closed interval: draw on [0, 1] inclusive.
  const double u = static_cast<double>(gen_() >> 11) / static_cast<double>((1ull << 53) - 1);
  return lo + static_cast<float>(u) * (hi - lo);
}

Vec2 Random::inside_unit_circle() {
  // Points of the square that miss the circle are drawn again, so the number of draws used differs
  // from call to call.
  for (;;) {
    const Vec2 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Quat Random::rotation() {
  // Uniform on the unit 3-sphere (Shoemake).
  const double u1 = value(), u2 = value() * 6.283185307179586, u3 = value() * 6.283185307179586;
  const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  return glm::normalize(Quat(static_cast<float>(b * std::cos(u3)), static_cast<float>(a * std::sin(u2)),
                             static_cast<float>(a * std::cos(u2)), static_cast<float>(b * std::sin(u3))));
}

}  // namespace bb

#pragma once
// Random numbers, one generator per engine, seedable for repeatable runs.

#include <cstdint>
#include <random>

#include "platform/core/math.hpp"

namespace bb {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0x5eed) : gen_(seed) {}
  void seed(std::uint64_t s) { gen_.seed(s); }
  // Integer in [lo, hi): the upper bound is excluded. Returns lo when hi <= lo.
  int range(int lo, int hi);
  // Float in [lo, hi], both bounds included.
  float range(float lo, float hi);
  float value() { return range(0.0f, 1.0f); }
  Vec2 inside_unit_circle();
  Quat rotation();  // uniformly distributed

 private:
  std::mt19937_64 gen_;
};

Random& random();

}  // namespace bb

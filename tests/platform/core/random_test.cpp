/*
 * Checks that Random respects its bounds and that equal seeds give equal sequences; an empty
 * integer range, as in range(5, 5), returns its lower bound.
 */
#include <gtest/gtest.h>

#include "platform/core/random.hpp"

namespace bb {
namespace {

TEST(RandomTest, IntegerRangeExcludesUpperBound) {
  Random r(7);
  int lo = 100, hi = -100;
  for (int i = 0; i < 20000; ++i) {
    const int v = r.range(-60, 60);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, -60);
  EXPECT_EQ(hi, 59);
  EXPECT_EQ(r.range(5, 5), 5);
}

TEST(RandomTest, FloatRangeStaysInsideAndSeedRepeats) {
  Random a(42), b(42);
  for (int i = 0; i < 1000; ++i) {
    const float v = a.range(-1.0f, 1.0f);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
    EXPECT_EQ(v, b.range(-1.0f, 1.0f));
    EXPECT_LE(glm::length(a.inside_unit_circle()), 1.0f);
    // Makes b draw as often as a, so the next comparison starts from equal states.
    b.inside_unit_circle();
    EXPECT_NEAR(glm::length(a.rotation()), 1.0f, 1e-5f);
    b.rotation();
  }
}

}  // namespace
}  // namespace bb

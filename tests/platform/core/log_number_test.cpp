/*
 * Compares the engine's number formatting with std::to_chars, requiring identical text. A table of
 * chosen values comes first, then 20000 rounds of pseudo-random doubles and floats, and finally
 * one line joined by str.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/core/log.hpp"

namespace bb {
namespace {

// Log lines write numbers the way the standard library's shortest conversion does; the engine
// has its own so that standard libraries without it build the same lines.
std::string standard_shortest(double v) {
  char buf[64];
  // to_chars writes no terminating null, so the string is cut at the returned pointer. Without a
  // precision it picks the shorter notation: 100000 becomes "1e+05" while 123456 stays as it is.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(LogNumberTest, MatchesTheStandardShortestForm) {
  const double table[] = {0.0,
                          -0.0,
                          0.5,
                          3.0,
                          -3.0,
                          1e-05,
                          0.0001,
                          0.1,
                          0.2,
                          1.0 / 3.0,
                          100000.0,
                          1500000.0,
                          123456.0,
                          1234567.0,
                          1e16,
                          1e21,
                          1e22,
                          1.5e300,
                          5e-324,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::max(),
                          57.29578,
                          0.02,
                          16.666666666666668,
                          60.0,
                          -0.001,
                          9007199254740993.0,
                          0.30000000000000004,
                          1e-7,
                          123.456e10,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          static_cast<double>(0.1f),
                          static_cast<double>(3.14159f)};
  for (double v : table) EXPECT_EQ(shortest_decimal(v), standard_shortest(v)) << "for " << standard_shortest(v);
  // The fixed seed repeats the same values on every run, so a failure can be reproduced.
  std::mt19937_64 bits(23);
  for (int i = 0; i < 20000; ++i) {
    double v = 0;
    const std::uint64_t raw = bits();
    // Copying raw bits reaches the whole exponent range, including subnormals and both signs.
    std::memcpy(&v, &raw, sizeof v);
    if (std::isnan(v)) continue;
    ASSERT_EQ(shortest_decimal(v), standard_shortest(v));
    // A whole number below 100000 scaled by 2^-20 to 2^19 fits a float exactly. The expected text
    // is that of the float widened to double, so 0.1f keeps its long tail of digits.
    const float f = static_cast<float>(std::ldexp(static_cast<double>(raw % 100000), static_cast<int>(raw % 40) - 20));
    ASSERT_EQ(shortest_decimal(f), standard_shortest(f));
  }
  // Whole values print without a decimal point: 2.0 gives "2".
  EXPECT_EQ(str(0.25f, " ", 2.0), "0.25 2");
}

}  // namespace
}  // namespace bb

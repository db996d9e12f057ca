// The synthetic driver of unattended runs: always forward, steering that changes both ways and
// straight, fire held and released, the pointer moving; the same from the same seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/input/auto_driver.hpp"
#include "platform/input/input_subsystem.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

struct Drive {
  std::set<float> steering;
  std::vector<bool> fire;
  std::set<std::pair<float, float>> pointer;
  bool always_forward = true;
};

Drive drive(std::uint64_t seed) {
  test::TestEngine engine;
  auto& input = engine->attach(std::make_unique<InputSubsystem>());
  input.input().set_screen_size({800, 600}, {800, 600});
  engine->attach(std::make_unique<AutoDriver>(input, seed));
  Drive d;
  for (int frame = 0; frame < 60 * 30; ++frame) {
    engine.frames(1);
    const Input& in = input.input();
    d.always_forward = d.always_forward && in.axis("Vertical") == 1.0f;
    d.steering.insert(in.axis("Horizontal"));
    d.fire.push_back(in.button("Fire1"));
    d.pointer.insert({in.pointer_position().x, in.pointer_position().y});
  }
  return d;
}

TEST(AutoDriver, DrivesRandomCurvesAndFiresThroughTheInputOfAWindow) {
  const Drive d = drive(7);
  EXPECT_TRUE(d.always_forward);
  EXPECT_EQ(d.steering, (std::set<float>{-1.0f, 0.0f, 1.0f})) << "left, straight and right";
  EXPECT_NE(std::count(d.fire.begin(), d.fire.end(), true), 0);
  EXPECT_NE(std::count(d.fire.begin(), d.fire.end(), false), 0);
  EXPECT_GT(d.pointer.size(), 10u) << "aims all over the screen";
  EXPECT_EQ(drive(7).fire, d.fire) << "the same run from the same seed";
}

}  // namespace
}  // namespace bb

#pragma once
// An engine for one test: a fresh data folder, the project's assets (or a folder of the test's own),
// and frames stepped by a fixed time. For the engine's own modules, which link nothing above it; a
// test that needs the game's subsystems too takes a TestDevice (test_device.hpp).

#include <string>

#include "platform/core/engine.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb::test {

class TestEngine {
 public:
  static constexpr float frame_dt = 1.0f / 60.0f;
  explicit TestEngine(std::string assets_dir = BB_ASSETS_DIR, std::uint64_t seed = 1)
      : engine_(EngineOptions{std::move(assets_dir), data_.str(), seed}) {}

  Engine& engine() { return engine_; }
  Engine* operator->() { return &engine_; }
  const TempDir& data_dir() const { return data_; }

  void frames(int n, float dt = frame_dt) {
    for (int i = 0; i < n; ++i) engine_.frame(dt);
  }
  // Steps frames until `seconds` of game time have passed.
  void run_for(double seconds, float dt = frame_dt) {
    const double end = engine_.clock().now + seconds - 1e-9;
    while (engine_.clock().now < end) engine_.frame(dt);
  }

 private:
  TempDir data_;
  Engine engine_;
};

}  // namespace bb::test

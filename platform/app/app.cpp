/*
 * Steps the engine one frame at a time until it asks to quit or a limit is met, and picks the user
 * data folder from the environment. Each frame's step is either the fixed one or the measured time
 * since the previous frame.
 */
#include "platform/app/app.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/engine.hpp"

namespace bb {

std::int64_t run_frames(Engine& engine, const RunLimits& limits) {
  using clock = std::chrono::steady_clock;
  std::int64_t frames = 0;
  const double start_time = engine.clock().now;
  auto last = clock::now();
  const auto min_frame = limits.max_fps > 0 ? std::chrono::duration<double>(1.0 / limits.max_fps)
                                            : std::chrono::duration<double>(0.0);
  while (!engine.quit_requested()) {
    // Both limits are tested before a frame runs, so a limit of 0 runs none.
    if (limits.frames && frames >= *limits.frames) break;
    // Accumulated frame times can end a hair below the limit; the tolerance prevents an extra
    // frame.
    if (limits.seconds && engine.clock().now - start_time >= *limits.seconds - 1e-9) break;
    float dt = limits.frame_dt;
    if (!limits.fixed_dt) {
      auto now = clock::now();
      // At 60 fps the minimum is about 16.7 ms, so 5 ms after the last frame this sleeps 11.7 ms.
      // The clock is read again afterwards so that dt includes the sleep. A paused engine skips
      // this because wait_for_events does its waiting.
      if (!engine.paused() && now - last < min_frame) {
        std::this_thread::sleep_for(min_frame - (now - last));
        now = clock::now();
      }
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    engine.frame(dt);
    ++frames;
    // The frame after a long sleep has its time capped like any other, so game time never jumps.
    if (engine.paused() && !engine.quit_requested()) engine.wait_for_events(limits.paused_interval);
  }
  return frames;
}

std::string default_data_dir() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/boxbots";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/boxbots";
  return "boxbots-data";
}

}  // namespace bb

#pragma once
// The frame loop that main() runs: steps the engine until the application quits or a frame or
// time limit is reached. The back end (headless, or a window) is a subsystem attached beforehand.

#include <cstdint>
#include <optional>
#include <string>

namespace bb {

class Engine;

struct RunLimits {
  std::optional<std::int64_t> frames;  // stop after this many frames
  std::optional<double> seconds;       // stop after this much game time
  // Step the clock by a fixed frame time instead of the wall clock, as fast as possible
  // (tests, benchmarks, bots-only runs).
  bool fixed_dt = false;
  float frame_dt = 1.0f / 60.0f;
  // Without fixed_dt, sleep to hold at most this rate (0: no pacing, e.g. when vsync paces).
  float max_fps = 60.0f;
  // While the application is paused nothing is drawn and the loop sleeps between frames, waking
  // for window events at once and otherwise after this many seconds: often enough for the network
  // client to answer the service and end the connection on its background time-out, and for the
  // limits above to be checked. Each such frame's time is capped like any other's (0.1 s), so
  // game time, and with it timers, runs slower than the wall clock while paused.
  double paused_interval = 0.25;
};

// Runs frames until quit or a limit. Returns the number of frames run, paused ones included.
std::int64_t run_frames(Engine& engine, const RunLimits& limits);

// The user data folder: $XDG_DATA_HOME/boxbots, else ~/.local/share/boxbots, else ./boxbots-data.
std::string default_data_dir();

}  // namespace bb

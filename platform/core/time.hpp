#pragma once
// Game time of the current engine. All values in seconds.

#include <cstdint>

namespace bb {

struct TimeState {
  static constexpr float fixed_delta = 0.02f;  // the fixed step
  static constexpr float max_delta = 0.1f;     // frame time is capped at this
  float frame_delta = 0.0f;                    // this frame's time, capped
  double now = 0.0;                            // since the engine started
  std::int64_t frame = 0;                      // frames begun so far (the first frame is 1)
  bool in_fixed_step = false;
  // Frame time as seen by the running callback: the fixed step inside fixed-step callbacks.
  float delta() const { return in_fixed_step ? fixed_delta : frame_delta; }
};

const TimeState& time();
inline float delta_time() { return time().delta(); }

}  // namespace bb

#pragma once
// Synthetic input for unattended runs (soak tests, headless load): holds "Vertical" forward,
// steers "Horizontal" left, straight or right for random spans (so a driven robot draws random
// curves), holds "Fire1" (left Ctrl) most of the time and sweeps the pointer over the screen. It
// feeds the same events a window would, so the game cannot tell it from a player. Players never
// see it: only the --autodrive command line attaches it.

#include <cstdint>
#include <random>

#include "platform/core/subsystem.hpp"

namespace bb {

class InputSubsystem;

class AutoDriver : public Subsystem {
 public:
  AutoDriver(InputSubsystem& input, std::uint64_t seed);

  // Phase 1, after the window's events: moves on to new choices when their spans run out.
  void pump_events() override;

 private:
  void key(int sdl_key, bool down);
  float span(float lo, float hi);  // seconds

  InputSubsystem& input_;
  std::mt19937_64 random_;
  bool started_ = false;
  int steer_key_ = 0;  // the arrow held now, 0 for straight on
  float steer_left_ = 0, fire_left_ = 0, aim_left_ = 0;
  bool firing_ = false;
};

}  // namespace bb

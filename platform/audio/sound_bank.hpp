#pragma once
// The game's sound effects, generated in code when the bank is made (a few milliseconds; no
// files). Every effect is mono, at the bank's sample rate, peaking at 0.5 so that several can
// sound together before the mix's limiter has to press them down.
//
// Names: "shot_gun1" .. "shot_gun4" (one per gun template: blaster, cannon, rapid gun, long gun), "hit" (a shot landing
// on a block), "block_loss" (a block knocked off), "robot_destroyed", "pickup" (an item taken), "click" (UI), and the
// loop "jet" (a thruster's hum, meant to follow the robot's speed through its pitch).

#include <string>
#include <string_view>
#include <vector>

namespace bb {

struct Sound {
  std::vector<float> samples;  // mono, -0.5..0.5
  bool looping = false;        // made to repeat without a seam
};

class SoundBank {
 public:
  explicit SoundBank(int sample_rate);

  int sample_rate() const { return sample_rate_; }
  // nullptr when there is no such effect.
  const Sound* find(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    Sound sound;
  };
  int sample_rate_;
  std::vector<Entry> entries_;
};

}  // namespace bb

#pragma once
// Mixes the sounding effects into the device's buffer. The game thread adds and steers voices;
// the audio device's thread calls mix(); every call is safe from either (one lock, held briefly).
//
// Output is interleaved stereo float at the sample rate of the sounds given (the same for all).
// Volume changes glide over one mixed block so they do not click. At most max_voices sound at
// once; a new one-shot beyond that replaces the oldest one-shot.
//
// The mix never reaches full scale: below `limiter_knee` it passes unchanged, so one effect or a
// few quiet ones are heard exactly at their volume; louder moments (a fight where many effects
// overlap) are pressed smoothly towards `limiter_ceiling` by a limiter that reacts at once to a
// peak and lets go over `limiter_release` seconds, instead of being clipped.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/sound_bank.hpp"

namespace bb {

class Mixer {
 public:
  static constexpr std::size_t max_voices = 32;
  static constexpr float limiter_knee = 0.5f;      // the level up to which the mix is untouched
  static constexpr float limiter_ceiling = 0.97f;  // never reached
  static constexpr float limiter_release = 0.25f;  // seconds for the limiter to let go by 1/e

  Mixer();
  // The rate the sounds are made at (48000 unless set): the limiter's release is timed by it.
  void set_sample_rate(int hz);

  // The player's master volume, 0..1 (0 when muted).
  void set_master(float volume);
  // Starts a one-shot at volume 0..1. `sound` must outlive the mixer.
  void play(const Sound& sound, float volume);
  // Starts or steers the loop of `owner`: volume 0..1, pitch 0.25..4 (playback speed).
  void loop(std::uint64_t owner, const Sound& sound, float volume, float pitch);
  // Fades out the loops not steered since the last call (once a frame).
  void release_unsteered_loops();

  // Fills `frames` stereo frames (2 * frames floats).
  void mix(float* out, std::size_t frames);
  std::size_t voices() const;

 private:
  struct Voice {
    const Sound* sound = nullptr;
    double position = 0;  // samples
    float pitch = 1;
    float volume = 0;        // target
    float heard_volume = 0;  // where the last block ended
    bool looping = false;
    std::uint64_t owner = 0;
    bool steered = true;
    bool releasing = false;
  };

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  float master_ = 1;
  float heard_master_ = 1;
  float release_per_sample_ = 0;  // how much of the limiter's level is kept from one sample to the next
  float limiter_level_ = 0;       // the mix's recent peak, falling at the release rate
};

}  // namespace bb

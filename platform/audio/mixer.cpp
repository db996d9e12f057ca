/*
 * Turns a list of playing voices into blocks of stereo samples. The game thread changes the list
 * and sets target volumes; each mixed block glides from the level the last one ended at to those
 * targets, sums the voices into one channel, applies the master volume and the limiter, and copies
 * the result to both sides. A single lock guards the voices, the master volume and the limiter's
 * rate. Voices hold pointers to their sounds and leave the list once they have ended or faded out.
 */
#include "platform/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace bb {
namespace {

float clamp_finite(float v, float lo, float hi, float fallback) {
  // The finite test comes first because std::clamp would pass a NaN through, and one NaN would
  // spoil the whole mix.
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

float release_per_sample(int hz) {
  // At 48000 Hz this is exp(-1/12000), about 0.99992 a sample, which brings the level down to 1/e
  // after 12000 samples, a quarter of a second.
  return std::exp(-1.0f / (Mixer::limiter_release * static_cast<float>(std::max(hz, 1))));
}

// The level the limiter lets a peak of `level` through at: unchanged up to the knee, then a soft
// curve that leaves the knee at full slope and only approaches the ceiling.
float limited(float level) {
  constexpr float knee = Mixer::limiter_knee;
  constexpr float room = Mixer::limiter_ceiling - Mixer::limiter_knee;
  if (level <= knee) return level;
  // A level of 1.0 comes out at about 0.87 and a level of 2.0 at about 0.968.
  return knee + room * std::tanh((level - knee) / room);
}

}  // namespace

Mixer::Mixer() : release_per_sample_(release_per_sample(48000)) {}

void Mixer::set_sample_rate(int hz) {
  std::lock_guard lock(mutex_);
  release_per_sample_ = release_per_sample(hz);
}

void Mixer::set_master(float volume) {
  std::lock_guard lock(mutex_);
  master_ = clamp_finite(volume, 0.0f, 1.0f, 0.0f);
}

void Mixer::play(const Sound& sound, float volume) {
  volume = clamp_finite(volume, 0.0f, 1.0f, 0.0f);
  if (volume <= 0.0f || sound.samples.empty()) return;
  std::lock_guard lock(mutex_);
  if (voices_.size() >= max_voices) {
    // New voices go to the back and removals keep the order, so the first one-shot found is the
    // oldest. If loops fill every place, the new sound is dropped.
    auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.looping; });
    if (oldest == voices_.end()) return;
    voices_.erase(oldest);
  }
  Voice v;
  v.sound = &sound;
  v.volume = volume;
  v.heard_volume = volume;  // a one-shot starts at once: its own attack shapes it
  voices_.push_back(v);
}

void Mixer::loop(std::uint64_t owner, const Sound& sound, float volume, float pitch) {
  volume = clamp_finite(volume, 0.0f, 1.0f, 0.0f);
  pitch = clamp_finite(pitch, 0.25f, 4.0f, 1.0f);
  if (sound.samples.empty()) return;
  std::lock_guard lock(mutex_);
  // Matched by sound as well as owner, so one owner can keep several different loops going.
  auto it = std::find_if(voices_.begin(), voices_.end(),
                         [&](const Voice& v) { return v.looping && v.owner == owner && v.sound == &sound; });
  if (it == voices_.end()) {
    if (voices_.size() >= max_voices) return;
    // The heard volume starts at 0, so a new loop fades in over its first block.
    Voice v;
    v.sound = &sound;
    v.looping = true;
    v.owner = owner;
    voices_.push_back(v);
    it = voices_.end() - 1;
  }
  it->volume = volume;
  it->pitch = pitch;
  it->steered = true;
  // A loop that was fading out is taken up again from where it is, without restarting.
  it->releasing = false;
}

void Mixer::release_unsteered_loops() {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    if (!v.looping) continue;
    if (!v.steered) {
      v.releasing = true;
      v.volume = 0.0f;
    }
    // Cleared every frame, so a loop must be refreshed before the next call or it starts to fade
    // then.
    v.steered = false;
  }
}

void Mixer::mix(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  // Also keeps the division below from dividing by zero.
  if (frames == 0) return;
  std::lock_guard lock(mutex_);
  const float step = 1.0f / static_cast<float>(frames);
  for (Voice& v : voices_) {
    const std::vector<float>& s = v.sound->samples;
    const double length = static_cast<double>(s.size());
    for (std::size_t i = 0; i < frames; ++i) {
      if (v.position >= length) {
        if (!v.looping) break;
        // The remainder keeps the fraction past the end, so the loop point stays in time at any
        // pitch. Empty sounds never become voices, so the length is not zero.
        v.position = std::fmod(v.position, length);
      }
      const auto at = static_cast<std::size_t>(v.position);
      const float frac = static_cast<float>(v.position - static_cast<double>(at));
      const float next = at + 1 < s.size() ? s[at + 1] : (v.looping ? s[0] : 0.0f);
      // Position 10.25 gives sample 10 plus a quarter of the step to sample 11. Past the last
      // sample a loop blends into its first and a one-shot into silence.
      const float sample = s[at] + (next - s[at]) * frac;
      const float gain = v.heard_volume + (v.volume - v.heard_volume) * static_cast<float>(i + 1) * step;
      out[2 * i] += sample * gain;
      v.position += v.pitch;
    }
    v.heard_volume = v.volume;
  }
  // A fading loop is removed only after a block has carried it down to zero, so it does not click.
  std::erase_if(voices_, [](const Voice& v) {
    return (!v.looping && v.position >= static_cast<double>(v.sound->samples.size())) ||
           (v.releasing && v.heard_volume <= 0.0f);
  });
  for (std::size_t i = 0; i < frames; ++i) {
    const float master = heard_master_ + (master_ - heard_master_) * static_cast<float>(i + 1) * step;
    float m = out[2 * i] * master;
    // The level follows a peak at once, so no sample is let through above the ceiling, and falls
    // slowly, so the gain moves smoothly instead of following the waveform.
    limiter_level_ = std::max(std::abs(m), limiter_level_ * release_per_sample_);
    // The gain comes from the recent peak, not from this sample: with the level at 1.0, a sample
    // of 0.5 comes out at about 0.435.
    if (limiter_level_ > limiter_knee) m *= limited(limiter_level_) / limiter_level_;
    out[2 * i] = m;
    out[2 * i + 1] = m;
  }
  heard_master_ = master_;
}

std::size_t Mixer::voices() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

}  // namespace bb

#include "platform/audio/sound_bank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace bb {
namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

enum class Wave { sine, square, saw };

// The building blocks the effects are made of, all at one sample rate.
class Synth {
 public:
  explicit Synth(int rate) : rate_(static_cast<float>(rate)) {}

  std::size_t samples(float seconds) const { return static_cast<std::size_t>(seconds * rate_); }

  // A tone gliding exponentially from `from` to `to` Hz.
  std::vector<float> tone(Wave wave, float from, float to, float seconds) const {
    std::vector<float> out(samples(seconds));
    float phase = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(out.size());
      const float freq = from * std::pow(to / from, t);
      phase += freq / rate_;
      phase -= std::floor(phase);
      switch (wave) {
        case Wave::sine: out[i] = std::sin(two_pi * phase); break;
        case Wave::square: out[i] = phase < 0.5f ? 1.0f : -1.0f; break;
        case Wave::saw: out[i] = 2.0f * phase - 1.0f; break;
      }
    }
    return out;
  }

  // White noise through a one-pole low-pass at `cutoff` Hz; the same every run.
  std::vector<float> noise(float seconds, float cutoff, std::uint32_t seed) const {
    std::vector<float> out(samples(seconds));
    const float k = 1.0f - std::exp(-two_pi * cutoff / rate_);
    float state = 0.0f;
    for (float& s : out) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const float white = static_cast<float>(seed) / 2147483648.0f - 1.0f;
      state += k * (white - state);
      s = state;
    }
    return out;
  }

  // A 2 ms attack, then an exponential decay to 1/1000 over the length.
  void decay(std::vector<float>& s) const {
    const std::size_t attack = std::min(samples(0.002f), s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(s.size());
      const float rise = i < attack ? static_cast<float>(i) / static_cast<float>(attack) : 1.0f;
      s[i] *= rise * std::exp(-6.9f * t);
    }
  }

 private:
  float rate_;
};

// a += gain * b, over the shorter of the two (a grows to b's length).
void add(std::vector<float>& a, const std::vector<float>& b, float gain = 1.0f) {
  if (a.size() < b.size()) a.resize(b.size(), 0.0f);
  for (std::size_t i = 0; i < b.size(); ++i) a[i] += gain * b[i];
}

void append(std::vector<float>& a, const std::vector<float>& b) { a.insert(a.end(), b.begin(), b.end()); }

void normalise(std::vector<float>& s, float peak) {
  float top = 0.0f;
  for (float v : s) top = std::max(top, std::abs(v));
  if (top > 0.0f)
    for (float& v : s) v *= peak / top;
}

// Blends the last `fade` samples into the first ones and drops them, so the sound repeats
// without a click.
void make_seamless(std::vector<float>& s, std::size_t fade) {
  fade = std::min(fade, s.size() / 2);
  const std::size_t body = s.size() - fade;
  for (std::size_t i = 0; i < fade; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(fade);
    s[i] = s[i] * t + s[body + i] * (1.0f - t);
  }
  s.resize(body);
}

struct Recipe {
  const char* name;
  bool looping;
  std::function<std::vector<float>(const Synth&)> make;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      {"shot_gun1", false,
       [](const Synth& x) {  // blaster: a quick falling blip
         auto s = x.tone(Wave::square, 1400, 500, 0.08f);
         x.decay(s);
         return s;
       }},
      {"shot_gun2", false,
       [](const Synth& x) {  // cannon: a low boom
         auto s = x.noise(0.32f, 900, 23);
         add(s, x.tone(Wave::sine, 120, 45, 0.32f), 0.8f);
         add(s, x.tone(Wave::saw, 220, 90, 0.12f), 0.3f);
         x.decay(s);
         return s;
       }},
      {"shot_gun3", false,
       [](const Synth& x) {  // rapid gun: a short tick, it fires often
         auto s = x.tone(Wave::square, 1800, 900, 0.04f);
         add(s, x.noise(0.02f, 6000, 11), 0.4f);
         x.decay(s);
         return s;
       }},
      {"shot_gun4", false,
       [](const Synth& x) {  // long gun: a crack, then a long falling zap
         auto s = x.tone(Wave::sine, 2400, 260, 0.18f);
         add(s, x.tone(Wave::square, 1200, 130, 0.18f), 0.25f);
         add(s, x.noise(0.03f, 8000, 17), 0.8f);
         x.decay(s);
         return s;
       }},
      {"hit", false,
       [](const Synth& x) {  // a shot landing: a short knock
         auto s = x.noise(0.05f, 3500, 31);
         add(s, x.tone(Wave::sine, 260, 140, 0.05f), 0.7f);
         x.decay(s);
         return s;
       }},
      {"block_loss", false,
       [](const Synth& x) {  // a block knocked off: a crunch
         auto s = x.noise(0.2f, 1800, 37);
         add(s, x.tone(Wave::square, 180, 70, 0.2f), 0.35f);
         x.decay(s);
         return s;
       }},
      {"robot_destroyed", false,
       [](const Synth& x) {  // an explosion with a rumble
         auto s = x.noise(0.9f, 700, 41);
         add(s, x.noise(0.15f, 6000, 43), 0.5f);
         add(s, x.tone(Wave::sine, 80, 35, 0.9f), 0.6f);
         x.decay(s);
         return s;
       }},
      {"pickup", false,
       [](const Synth& x) {  // an item taken: a rising three-note chime
         std::vector<float> s;
         for (float f : {660.0f, 880.0f, 1320.0f}) {
           auto note = x.tone(Wave::sine, f, f, 0.07f);
           x.decay(note);
           append(s, note);
         }
         return s;
       }},
      {"click", false,
       [](const Synth& x) {  // a UI press
         auto s = x.tone(Wave::sine, 2200, 1600, 0.015f);
         x.decay(s);
         return s;
       }},
      {"jet", true,
       [](const Synth& x) {  // a thruster's hum: rushing air over a low buzz
         auto s = x.noise(0.52f, 1200, 53);
         // 110 Hz fits the 0.5 s loop a whole number of times.
         add(s, x.tone(Wave::saw, 110, 110, 0.52f), 0.35f);
         make_seamless(s, x.samples(0.02f));
         return s;
       }},
  };
  return all;
}

}  // namespace

SoundBank::SoundBank(int sample_rate) : sample_rate_(std::max(8000, sample_rate)) {
  const Synth synth(sample_rate_);
  for (const Recipe& r : recipes()) {
    Entry e{r.name, {r.make(synth), r.looping}};
    normalise(e.sound.samples, 0.5f);
    entries_.push_back(std::move(e));
  }
}

const Sound* SoundBank::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e.sound;
  return nullptr;
}

}  // namespace bb

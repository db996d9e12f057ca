// The effects the game plays and how they are mixed: volumes, the master volume, clipping, the end
// of one-shots, loops that follow their steering and fade when it stops.

#include "platform/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/audio/sound_bank.hpp"

namespace bb::test {
namespace {

constexpr int rate = 48000;
constexpr std::size_t block = 512;

std::vector<float> mix(Mixer& m, std::size_t frames = block) {
  std::vector<float> out(2 * frames);
  m.mix(out.data(), frames);
  return out;
}

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

// A looping 1 kHz sine, one second long, so that pitch shows as a change of frequency.
Sound sine_loop() {
  Sound s;
  s.looping = true;
  s.samples.resize(rate);
  for (int i = 0; i < rate; ++i) s.samples[i] = 0.5f * std::sin(2 * std::numbers::pi_v<float> * 1000.0f * i / rate);
  return s;
}

int zero_crossings_left(const std::vector<float>& stereo) {
  int n = 0;
  for (std::size_t i = 2; i < stereo.size(); i += 2) n += (stereo[i - 2] < 0) != (stereo[i] < 0);
  return n;
}

TEST(SoundBankTest, EveryEffectTheGameNamesIsAudibleBoundedAndShort) {
  const SoundBank bank(rate);
  for (const char* name : {"shot_gun1", "shot_gun2", "shot_gun3", "shot_gun4", "hit", "block_loss",
                           "robot_destroyed", "pickup", "click", "jet"}) {
    const Sound* s = bank.find(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->looping, std::string(name) == "jet") << name;
    EXPECT_GT(s->samples.size(), std::size_t{rate / 200}) << name;
    EXPECT_LT(s->samples.size(), std::size_t{rate}) << name;
    EXPECT_TRUE(std::all_of(s->samples.begin(), s->samples.end(), [](float v) { return std::isfinite(v); })) << name;
    EXPECT_NEAR(peak(s->samples), 0.5f, 1e-4f) << name;
  }
  EXPECT_EQ(bank.find("no_such_effect"), nullptr);
  // One-shots fade out: their last millisecond is near silence, so they end without a click.
  const Sound* shot = bank.find("shot_gun1");
  const std::vector<float> tail(shot->samples.end() - rate / 1000, shot->samples.end());
  EXPECT_LT(peak(tail), 0.01f);
}

TEST(MixerTest, EffectVolumeAndMasterVolumeScaleWhatIsHeard) {
  const SoundBank bank(rate);
  const Sound& hit = *bank.find("hit");
  auto heard = [&](float volume, float master) {
    Mixer m;
    m.set_master(master);
    mix(m);  // lets the master volume settle
    m.play(hit, volume);
    std::vector<float> all;
    for (int i = 0; i < 8; ++i) {
      auto b = mix(m);
      all.insert(all.end(), b.begin(), b.end());
    }
    return peak(all);
  };
  const float full = heard(1, 1);
  ASSERT_GT(full, 0.4f);
  struct Case {
    float volume, master, expected;
  };
  for (const Case& c : {Case{0.5f, 1, 0.5f}, Case{1, 0.25f, 0.25f}, Case{0.5f, 0.5f, 0.25f}, Case{1, 0, 0},
                        Case{0, 1, 0}, Case{7, 1, 1}, Case{1, 7, 1},
                        Case{std::numeric_limits<float>::quiet_NaN(), 1, 0}, Case{-1, 1, 0}})
    EXPECT_NEAR(heard(c.volume, c.master) / full, c.expected, 1e-3f) << c.volume << " x " << c.master;
}

TEST(MixerTest, VoicesAddUpAndTheMixIsClipped) {
  const SoundBank bank(rate);
  Mixer m;
  m.play(*bank.find("robot_destroyed"), 1);
  const float one = peak(mix(m, 4096));
  Mixer many;
  for (int i = 0; i < 8; ++i) many.play(*bank.find("robot_destroyed"), 1);
  const auto loud = mix(many, 4096);
  EXPECT_GT(peak(loud), one * 1.5f);
  EXPECT_LE(peak(loud), 1.0f);
  // Beyond the voice limit the oldest one-shot gives way.
  for (std::size_t i = 0; i < Mixer::max_voices + 5; ++i) many.play(*bank.find("click"), 1);
  EXPECT_EQ(many.voices(), Mixer::max_voices);
}

TEST(MixerTest, AOneShotEndsAndLeavesSilence) {
  const SoundBank bank(rate);
  const Sound& click = *bank.find("click");
  Mixer m;
  m.play(click, 1);
  EXPECT_EQ(m.voices(), 1u);
  EXPECT_GT(peak(mix(m, click.samples.size())), 0.1f);
  EXPECT_EQ(m.voices(), 0u);
  EXPECT_EQ(peak(mix(m)), 0.0f);
}

TEST(MixerTest, ALoopSoundsWhileSteeredFollowsItsPitchAndFadesWhenLeft) {
  const Sound tone = sine_loop();
  Mixer m;
  // Steered every frame for two seconds: it keeps sounding past its one-second length.
  std::vector<float> last;
  for (int frame = 0; frame < 120; ++frame) {
    m.loop(7, tone, 1, 1);
    m.release_unsteered_loops();
    last = mix(m, rate / 60);
  }
  EXPECT_GT(peak(last), 0.4f);
  const int at_one = zero_crossings_left(mix(m, 4800));
  m.loop(7, tone, 1, 2);
  m.release_unsteered_loops();
  mix(m);  // the new pitch holds from the next sample; this block carries the volume glide only
  const int at_two = zero_crossings_left(mix(m, 4800));
  EXPECT_NEAR(at_one, 200, 2);  // 1 kHz over 0.1 s
  EXPECT_NEAR(at_two, 400, 2);
  EXPECT_EQ(m.voices(), 1u);  // steering the same owner's loop does not start another

  // A frame without steering: it fades within one block, then is gone.
  m.release_unsteered_loops();
  const auto fading = mix(m);
  EXPECT_LT(std::abs(fading[2 * (block - 1)]), 0.01f);
  EXPECT_EQ(m.voices(), 0u);
  EXPECT_EQ(peak(mix(m)), 0.0f);
}

}  // namespace
}  // namespace bb::test

// The effects the game plays and how they are mixed: volumes, the master volume, the limiter that
// keeps busy moments under full scale, the end of one-shots, loops that follow their steering and
// fade when it stops.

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
  for (const char* name : {"shot_gun1", "shot_gun2", "shot_gun3", "shot_gun4", "hit", "block_loss", "robot_destroyed",
                           "pickup", "click", "jet"}) {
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
  for (const Case& c :
       {Case{0.5f, 1, 0.5f}, Case{1, 0.25f, 0.25f}, Case{0.5f, 0.5f, 0.25f}, Case{1, 0, 0}, Case{0, 1, 0},
        Case{7, 1, 1}, Case{1, 7, 1}, Case{std::numeric_limits<float>::quiet_NaN(), 1, 0}, Case{-1, 1, 0}})
    EXPECT_NEAR(heard(c.volume, c.master) / full, c.expected, 1e-3f) << c.volume << " x " << c.master;
}

// A fight as the arena plays it, frame by frame at 60 frames a second: twelve guns of the four
// kinds firing at their reloads at the arena's shot volume, most shots landing as hits, blocks
// knocked off every half second and a robot destroyed now and then, all near the camera. Returns
// the mix, as the device would play it, with the master volume at `master`.
std::vector<float> busy_fight(const SoundBank& bank, Mixer& m, float seconds) {
  const char* guns[] = {"shot_gun1", "shot_gun2", "shot_gun3", "shot_gun4"};
  const float reloads[] = {0.3f, 0.6f, 0.15f, 0.45f};
  std::vector<float> next_shot(12, 0.0f);
  std::vector<float> out;
  const int frames = static_cast<int>(seconds * 60.0f);
  for (int f = 0; f < frames; ++f) {
    const float t = static_cast<float>(f) / 60.0f;
    for (std::size_t g = 0; g < next_shot.size(); ++g) {
      if (t < next_shot[g]) continue;
      next_shot[g] = t + reloads[g % 4];
      m.play(*bank.find(guns[g % 4]), 0.6f);
      if (g % 3 != 0) m.play(*bank.find("hit"), 0.7f);
    }
    if (f % 30 == 0) m.play(*bank.find("block_loss"), 0.5f);
    if (f % 90 == 45) m.play(*bank.find("robot_destroyed"), 1.0f);
    m.loop(1, *bank.find("jet"), 0.5f, 1.2f);
    m.release_unsteered_loops();
    const auto b = mix(m, rate / 60);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::size_t at_full_scale(const std::vector<float>& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](float v) { return std::abs(v) >= 0.999f; }));
}

TEST(MixerTest, ABusyFightNeverReachesFullScaleAtAnyVolume) {
  const SoundBank bank(rate);
  for (const float master : {1.0f, 0.8f}) {
    SCOPED_TRACE(master);
    Mixer m;
    m.set_sample_rate(rate);
    m.set_master(master);
    const std::vector<float> fight = busy_fight(bank, m, 4.0f);
    EXPECT_EQ(at_full_scale(fight), 0u);
    EXPECT_LT(peak(fight), Mixer::limiter_ceiling);
    // Pressed down, not silenced: the fight is still as loud as the mix may be for much of it.
    const auto loud = std::count_if(fight.begin(), fight.end(), [](float v) { return std::abs(v) > 0.7f; });
    EXPECT_GT(loud, 100);
  }
}

TEST(MixerTest, AQuietEffectKeepsItsLevelAloneAndSoonAfterABusyMoment) {
  const SoundBank bank(rate);
  const Sound& hit = *bank.find("hit");
  // The hit's peak at volume v is 0.5 v (every effect peaks at 0.5), with the master volume on top.
  auto heard_hit = [&](Mixer& m, float volume) {
    m.play(hit, volume);
    std::vector<float> all;
    for (std::size_t done = 0; done < hit.samples.size(); done += block) {
      auto b = mix(m);
      all.insert(all.end(), b.begin(), b.end());
    }
    return peak(all);
  };
  for (const float volume : {0.1f, 0.3f, 1.0f}) {
    Mixer m;
    m.set_sample_rate(rate);
    m.set_master(0.8f);
    mix(m);
    EXPECT_NEAR(heard_hit(m, volume), 0.5f * volume * 0.8f, 0.005f) << volume;
  }
  // After a fight the limiter lets go within about a second: the quiet hit is heard at its level
  // again, not pressed down with the fight.
  Mixer m;
  m.set_sample_rate(rate);
  m.set_master(0.8f);
  busy_fight(bank, m, 2.0f);
  m.release_unsteered_loops();                     // the jet is no longer steered: it fades
  while (m.voices() > 0) mix(m);                   // and the fight's last effects end
  for (int i = 0; i < 60; ++i) mix(m, rate / 60);  // a second of quiet
  EXPECT_NEAR(heard_hit(m, 0.3f), 0.5f * 0.3f * 0.8f, 0.01f);
}

TEST(MixerTest, VoicesAddUpAndStayUnderFullScale) {
  const SoundBank bank(rate);
  Mixer m;
  m.play(*bank.find("robot_destroyed"), 1);
  const float one = peak(mix(m, 4096));
  Mixer many;
  for (int i = 0; i < 8; ++i) many.play(*bank.find("robot_destroyed"), 1);
  const auto loud = mix(many, 4096);
  EXPECT_GT(peak(loud), one * 1.5f);
  EXPECT_LT(peak(loud), Mixer::limiter_ceiling);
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

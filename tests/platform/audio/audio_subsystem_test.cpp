// The sound module on a real SDL audio device: SDL's "disk" driver writes what is mixed to a file,
// so the player's volume and mute settings can be heard applying at once; a missing driver leaves
// a silent game and one log line.

#include "platform/audio/audio_subsystem.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_engine.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {
namespace {

using namespace std::chrono_literals;

// An audio subsystem whose device writes 32-bit float stereo to out.raw in a fresh folder.
class DiskAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_path().c_str(), 1);
    store = std::make_unique<SettingsStore>(dir.path());
    audio = std::make_unique<AudioSubsystem>(store.get());
    ASSERT_TRUE(audio->device_open());
  }
  void TearDown() override {
    audio.reset();
    store.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  std::string out_path() const { return (dir.path() / "out.raw").string(); }
  std::uintmax_t written() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(out_path(), ec);
    return ec ? 0 : n;
  }
  // Waits until the device has written `bytes` past `from`, then returns the loudest sample there.
  float loudest_after(std::uintmax_t from, std::uintmax_t bytes) const {
    test::wait_until([&] { return written() >= from + bytes; }, 10s, "the audio device's output");
    EXPECT_GE(written(), from + bytes) << "the audio device stopped writing";
    std::ifstream in(out_path(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<float> samples(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    float p = 0;
    for (float v : samples) p = std::max(p, std::abs(v));
    return p;
  }
  // How loud one "robot_destroyed" is with the current settings (0.2 s of it).
  float heard_explosion() {
    audio->pump_events();
    loudest_after(written(), 4096);  // the new master volume has reached the device
    const auto from = written();
    audio->play("robot_destroyed", 1);
    return loudest_after(from, 48000 * 2 * sizeof(float) / 5);
  }

  TempDir dir;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<AudioSubsystem> audio;
};

TEST_F(DiskAudioTest, VolumeAndMuteSettingsApplyAtOnceAndAreHeldToTheirRows) {
  struct Case {
    const char* what;
    std::function<void(SettingsStore&)> set;
    float master;
  };
  const Case cases[] = {
      {"nothing stored", [](SettingsStore&) {}, 0.8f},
      {"volume 0.3", [](SettingsStore& s) { s.set_float("volume", 0.3f); }, 0.3f},
      {"mute", [](SettingsStore& s) { s.set_float("volume", 0.3f), s.set_int("mute", 1); }, 0.0f},
      {"unmute", [](SettingsStore& s) { s.set_int("mute", 0); }, 0.3f},
      {"volume above the range", [](SettingsStore& s) { s.set_float("volume", 7.0f); }, 1.0f},
      {"volume below the range", [](SettingsStore& s) { s.set_float("volume", -1.0f); }, 0.0f},
      {"volume as text", [](SettingsStore& s) { s.set_string("volume", "loud"); }, 0.8f},
      {"mute neither 0 nor 1", [](SettingsStore& s) { s.set_int("mute", 7); }, 0.8f},
      {"volume 1", [](SettingsStore& s) { s.set_float("volume", 1.0f); }, 1.0f},
  };
  float at_full = 0;
  for (const Case& c : cases) {
    c.set(*store);
    const float heard = heard_explosion();
    EXPECT_FLOAT_EQ(audio->master_volume(), c.master) << c.what;
    if (c.master == 0.0f)
      EXPECT_EQ(heard, 0.0f) << c.what;
    else
      EXPECT_GT(heard, 0.05f) << c.what;
    if (c.master == 1.0f) at_full = heard;
  }
  store->set_float("volume", 0.25f);
  EXPECT_NEAR(heard_explosion() / at_full, 0.25f, 0.02f);
}

TEST_F(DiskAudioTest, ALoopSoundsOnlyWhileTheGameSteersIt) {
  const auto from = written();
  for (int frame = 0; frame < 3; ++frame) {
    audio->loop("jet", 1, 1, 1.5f);
    audio->end_of_frame();
  }
  EXPECT_GT(loudest_after(from, 8192), 0.05f);
  audio->end_of_frame();  // a frame without steering
  loudest_after(written(), 8192);
  EXPECT_EQ(audio->voices(), 0u);
  EXPECT_EQ(loudest_after(written(), 8192), 0.0f);
}

TEST_F(DiskAudioTest, TheDeviceClosesWhileTheApplicationIsPausedAndPlaysAgainAfter) {
  EXPECT_GT(heard_explosion(), 0.05f);
  audio->on_application_pause(true);
  EXPECT_FALSE(audio->device_open()) << "its thread would go on waking a client in the background";
  const auto closed_at = written();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(written(), closed_at) << "the device went on mixing";
  audio->on_application_pause(true);  // minimised and hidden: one pause
  audio->on_application_pause(false);
  ASSERT_TRUE(audio->device_open());
  EXPECT_GT(heard_explosion(), 0.05f);
  audio->on_application_pause(false);  // a second return changes nothing
  EXPECT_TRUE(audio->device_open());
}

TEST(AudioTest, WithoutADeviceTheGamePlaysSilentlyWithOneLogLine) {
  LogCapture log;
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  test::TestEngine engine;
  {
    AudioSubsystem silent(nullptr);
    EXPECT_FALSE(silent.device_open());
    EXPECT_EQ(&audio(), &silent);
    audio().play("shot_gun1", 1);
    audio().loop("jet", 1, 1, 1);
    silent.pump_events();
    silent.end_of_frame();
    EXPECT_EQ(silent.voices(), 0u);
    EXPECT_EQ(silent.effects_started(), 0u);
  }
  unsetenv("SDL_AUDIODRIVER");
  std::size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("the game plays silently") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  // With no audio subsystem the game's calls are still accepted.
  audio().play("hit", 1);
}

TEST(AudioTest, AnUnknownEffectIsLoggedOnceAndIgnored) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LogCapture log;
  {
    AudioSubsystem a(nullptr);
    ASSERT_TRUE(a.device_open());
    for (int i = 0; i < 3; ++i) a.play("shot_gun9", 1);
    EXPECT_EQ(a.effects_started(), 0u);
    a.play("shot_gun1", 1);
    EXPECT_EQ(a.effects_started(), 1u);
  }
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(log.count("audio: no effect named 'shot_gun9'"), 1u);
}

}  // namespace
}  // namespace bb::test

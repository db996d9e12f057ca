#pragma once
// The sound module as the engine runs it: opens the audio device, mixes the effects the game plays
// (see audio.hpp) and applies the player's settings (volume_setting, mute_setting below), read
// from the settings store every frame (pump_events), so a change made anywhere applies at once.
// They read as their rows say (platform/store/setting.hpp): a stored volume above 1 plays at 1.
//
// While it lives it is the thread's audio() (a second one made on the same thread takes over until
// it goes). A machine with no usable audio device gets one log line and a silent game; so does a
// device lost later (the mix simply stops being heard). While the application is paused the
// device is closed, so that its thread does not wake a client in the background, and opened
// again on the return; what was sounding goes on from where it was. Attach it after the settings
// store.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/audio/audio.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/store/setting.hpp"

namespace bb {

class SettingsStore;

struct AudioOptions {
  int sample_rate = 48000;  // asked of the device; the mix runs at whatever it grants
  int buffer_frames = 512;  // device buffer, about 11 ms at 48 kHz
};

class AudioSubsystem : public Subsystem, public Audio {
 public:
  // The settings it reads.
  static constexpr FloatSetting volume_setting{
      .key = "volume", .default_value = 0.8f, .min = 0.0f, .max = 1.0f, .meaning = "the master volume"};
  static constexpr FlagSetting mute_setting{.key = "mute", .default_value = false, .meaning = "no sound at all"};

  // `settings` may be null (defaults apply); it must outlive this subsystem.
  explicit AudioSubsystem(SettingsStore* settings, AudioOptions options = {});
  ~AudioSubsystem() override;
  AudioSubsystem(const AudioSubsystem&) = delete;
  AudioSubsystem& operator=(const AudioSubsystem&) = delete;

  // The thread's audio subsystem, or nullptr.
  static AudioSubsystem* current();

  bool device_open() const;
  // The master volume being applied: the volume setting, or 0 when muted.
  float master_volume() const;
  // Effects sounding now (one-shots and loops).
  std::size_t voices() const;
  // One-shots started since it opened (known effects only, on an open device): all, or by name.
  std::uint64_t effects_started() const;
  std::uint64_t effects_started(std::string_view effect) const;

  void play(std::string_view effect, float volume = 1.0f) override;
  void loop(std::string_view effect, std::uint64_t owner, float volume, float pitch = 1.0f) override;

  void pump_events() override;   // applies the settings
  void end_of_frame() override;  // loops not steered this frame fade out
  void on_application_pause(bool paused) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb

/*
 * Runs the game's sound on an SDL device whose own thread pulls audio from the mixer, while the
 * game thread adds and steers voices. Effects are looked up by name in a bank generated at the
 * rate the device granted; without a device at start-up there is no bank, so requests end at the
 * lookup. Each frame applies the settings first and, at its end, releases the loops nobody
 * refreshed. Pausing closes only the device: bank and mixer stay, so the voices keep their
 * positions.
 */
#include "platform/audio/audio_subsystem.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/audio/mixer.hpp"
#include "platform/audio/sound_bank.hpp"
#include "platform/core/log.hpp"
#include "platform/core/registry.hpp"
#include "platform/store/settings_store.hpp"

namespace bb {
namespace {

// Runs on the device's thread.
void fill_device_buffer(void* user, Uint8* stream, int bytes) {
  // SDL counts in bytes and the mixer in stereo frames of two floats, 8 bytes each: a buffer of
  // 4096 bytes is 512 frames.
  static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

}  // namespace

struct AudioSubsystem::Impl {
  SettingsStore* settings;
  std::optional<Provision<AudioSubsystem>> provision;  // the engine's audio while this lives
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec granted{};  // what the device was opened with: reopened with the same
  bool closed_for_pause = false;
  bool sdl_audio = false;
  // Declared before the mixer so that it is destroyed after it: the mixer's voices point at sounds
  // the bank owns.
  std::unique_ptr<SoundBank> bank;
  Mixer mixer;
  float master = volume_setting.default_value;
  std::uint64_t started = 0;
  std::map<std::string, std::uint64_t, std::less<>> started_by_name;
  std::set<std::string, std::less<>> unknown;  // names already logged

  explicit Impl(SettingsStore* s) : settings(s) {}

  void open(const AudioOptions& options) {
    SDL_AudioSpec want{};
    want.freq = options.sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // Clamped before the cast, because a value outside 16 bits would wrap to an unrelated size.
    want.samples = static_cast<Uint16>(std::clamp(options.buffer_frames, 64, 8192));
    want.callback = fill_device_buffer;
    // The device's thread keeps this address, so the mixer must stay in place until the device is
    // closed.
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    sdl_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // Only the rate may differ: SDL converts the rest, and the sounds are made at the rate granted.
    if (sdl_audio) device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // Covers both a failed initialisation and a failed open. After the second, sdl_audio stays
    // true, so the destructor still shuts the SDL audio system down.
    if (device == 0) {
      log_warn(str("no audio device (", SDL_GetError(), "): the game plays silently"));
      return;
    }
    granted = want;
    granted.freq = have.freq;
    // SDL opens a device paused, so the bank and the mixer's rate are set before the callback
    // first runs.
    bank = std::make_unique<SoundBank>(have.freq);
    mixer.set_sample_rate(have.freq);
    log_info(str("audio: ", SDL_GetCurrentAudioDriver(), " at ", have.freq, " Hz"));
  }

  // The sounds were made at the rate first granted: SDL converts if the device now differs.
  void reopen() {
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &granted, &have, 0);
    if (device == 0) {
      log_warn(str("audio: the device did not open again (", SDL_GetError(), "): the game plays silently"));
      return;
    }
    SDL_PauseAudioDevice(device, 0);
  }

  const Sound* find(std::string_view name) {
    // With no bank every name would be missing, so this returns before one is logged as unknown.
    if (!bank) return nullptr;
    if (const Sound* s = bank->find(name)) return s;
    if (unknown.insert(std::string(name)).second) log_warn(str("audio: no effect named '", name, "'"));
    return nullptr;
  }

  void read_settings() {
    const float volume = settings ? volume_setting.read(*settings) : volume_setting.default_value;
    const bool mute = settings ? mute_setting.read(*settings) : mute_setting.default_value;
    // Muting leaves the stored volume alone, so unmuting brings the player's level back.
    master = mute ? 0.0f : volume;
    mixer.set_master(master);
  }
};

AudioSubsystem::AudioSubsystem(SettingsStore* settings, AudioOptions options)
    : impl_(std::make_unique<Impl>(settings)) {
  impl_->read_settings();
  impl_->open(options);
  // The first buffers must already carry the player's volume.
  if (impl_->device != 0) SDL_PauseAudioDevice(impl_->device, 0);
  // Published last, when the settings and the device are already in place.
  impl_->provision.emplace(*this);
}

AudioSubsystem::~AudioSubsystem() {
  // Withdrawn first, so nobody finds this object while it is being taken down. The device closes
  // next, since its thread uses the mixer.
  impl_->provision.reset();
  if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);  // the callback has stopped after this
  if (impl_->sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioSubsystem* AudioSubsystem::current() {
  Registry* r = registry_or_null();
  return r ? r->find<AudioSubsystem>() : nullptr;
}

bool AudioSubsystem::device_open() const { return impl_->device != 0; }
float AudioSubsystem::master_volume() const { return impl_->master; }
std::size_t AudioSubsystem::voices() const { return impl_->mixer.voices(); }
std::uint64_t AudioSubsystem::effects_started() const { return impl_->started; }
std::uint64_t AudioSubsystem::effects_started(std::string_view effect) const {
  const auto it = impl_->started_by_name.find(effect);
  return it == impl_->started_by_name.end() ? 0 : it->second;
}

void AudioSubsystem::play(std::string_view effect, float volume) {
  // Counts each call that names a known effect, whatever the mixer then does with it.
  if (const Sound* s = impl_->find(effect)) {
    impl_->mixer.play(*s, volume);
    ++impl_->started;
    auto it = impl_->started_by_name.find(effect);
    // The map is searched by view, so a string is built only the first time an effect is played.
    if (it == impl_->started_by_name.end()) it = impl_->started_by_name.emplace(std::string(effect), 0).first;
    ++it->second;
  }
}

void AudioSubsystem::loop(std::string_view effect, std::uint64_t owner, float volume, float pitch) {
  if (const Sound* s = impl_->find(effect)) impl_->mixer.loop(owner, *s, volume, pitch);
}

void AudioSubsystem::pump_events() { impl_->read_settings(); }

void AudioSubsystem::end_of_frame() { impl_->mixer.release_unsteered_loops(); }

void AudioSubsystem::on_application_pause(bool paused) {
  Impl& m = *impl_;
  if (paused && m.device != 0) {
    SDL_CloseAudioDevice(m.device);  // its thread ends with it
    m.device = 0;
    // Remembers that the pause closed the device, so the return opens only what was open before. A
    // second pause in a row finds no device and leaves the flag set.
    m.closed_for_pause = true;
  } else if (!paused && m.closed_for_pause) {
    m.closed_for_pause = false;
    m.reopen();
  }
}

}  // namespace bb

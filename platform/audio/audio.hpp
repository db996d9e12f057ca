#pragma once
// The game's face of the sound module: effects by name, played on the thread's audio.
//
//   bb::audio().play("shot_gun1", 0.7f);
//   bb::audio().loop("jet", object_id, volume, pitch);   // every frame while it should sound
//
// Effects are generated in code (sound_bank.hpp lists them). Volumes are 0..1 before the player's
// master volume and mute; out-of-range or non-finite values are clamped, unknown names are ignored
// (logged once each). Where no audio subsystem is attached (headless runs, tests) or the machine
// has no audio device, every call is accepted and nothing sounds.

#include <cstdint>
#include <string_view>

namespace bb {

class Audio {
 public:
  virtual ~Audio() = default;
  // Plays a one-shot effect from its start.
  virtual void play(std::string_view effect, float volume = 1.0f) = 0;
  // Keeps a looping effect sounding for `owner` (any id unique to the caller, e.g. an object id)
  // at this volume and pitch (playback speed: 1 as generated, 0.25..4). Call it every frame while
  // it should sound; a loop not refreshed in a frame fades out and ends.
  virtual void loop(std::string_view effect, std::uint64_t owner, float volume, float pitch = 1.0f) = 0;
};

// The thread's audio: the attached AudioSubsystem, else a silent one.
Audio& audio();

}  // namespace bb

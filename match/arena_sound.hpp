#pragma once
// Sound effects of what happens in the arena, heard from where this device's main camera looks:
// full volume on screen and just off it, fading to silence a few screens away, so a battle across
// the arena does not drown the player's own.

#include <string_view>

#include "platform/core/math.hpp"

namespace boxbots {

// The share of its volume that an effect at `where` (world units) is heard with, 0..1: 1 within
// 1.5 view half-heights of the main camera, falling linearly to 0 at 4. With no main camera, or
// while it is being destroyed (the scene is unloading), 0.
float heard_share(bb::Vec3 where);

// Plays `effect` (see platform/audio/sound_bank.hpp) for something at `where`.
void play_in_arena(std::string_view effect, bb::Vec3 where, float volume = 1.0f);

}  // namespace boxbots

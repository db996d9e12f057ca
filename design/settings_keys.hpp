#pragma once
// Every key the game keeps in the settings store, one constant each, with its type, what a reader
// takes while it is absent, and what it means. Code that reads or writes a key names it through
// these constants. Keys the engine itself reads (the sound, the key bindings) are named by the
// engine module that reads them and listed here from it.

#include <string_view>

#include "platform/audio/audio_subsystem.hpp"
#include "platform/input/key_bindings.hpp"

namespace boxbots::settings_keys {

// ---- The player and the connection
// string; absent: "vobu" and a number 100..999 is stored. The nickname the room shows.
inline constexpr std::string_view name = "name";
// string, "eu", "us" or "asie"; absent: "eu" is stored. The region the lobby connects to.
inline constexpr std::string_view server = "server";
// string "HOST:PORT", one per region ("address_eu"); absent: the service inside the client.
// The command line's --server comes first.
inline constexpr std::string_view address_prefix = "address_";

// ---- Progress
// int, 0. The build budget earned beyond the editor's base: +1 a room exit, +1 a step of "exp".
inline constexpr std::string_view pointmax = "pointmax";
// int, 0. Kills towards the next "pointmax" step (match/stored_counters.hpp).
inline constexpr std::string_view exp = "exp";
// int, 0. Room exits since the start screen zeroed it; every third shows an interstitial ad.
inline constexpr std::string_view ads = "ads";

// ---- Robot designs (the record's layout: design/design_record.hpp)
// int N and entries "slot0_<i>name|px|py|pz|rx|ry|rz"; N below 1: no design. The design the
// match builds and the editor opens.
inline constexpr std::string_view design = "slot0";
// Records of the same shape, "slot1".."slot3": the editor's design slots.
inline constexpr std::string_view design_slot_prefix = "slot";
// string, "": a slot's name as the player gave it, "slot_title1".."slot_title3".
inline constexpr std::string_view design_slot_title_prefix = "slot_title";
// int, 0 (none): the editor's chosen slot, 1..3.
inline constexpr std::string_view design_slot_pick = "slot_pick";

// ---- What the game has told the player
// int, 0; 1 once the first match's how-to-play card has been shown.
inline constexpr std::string_view first_match_hint_shown = "first_match_hint_shown";
// int, absent; 1 when the match returned an idle player to the lobby, which says so and deletes it.
inline constexpr std::string_view returned_for_idle = "returned_for_idle";

// ---- The device
// float 0..1, 0.8: the master volume (read by the engine's sound every frame).
inline constexpr std::string_view volume = bb::AudioSubsystem::volume_key;
// int 0/1, 0: sound off (read by the engine's sound every frame).
inline constexpr std::string_view mute = bb::AudioSubsystem::mute_key;
// float, 1: the UI scale of every canvas, 0.75..1.5 as the settings panel offers it.
inline constexpr std::string_view ui_scale = "ui_scale";
// int 0/1, 0: the window fills the screen.
inline constexpr std::string_view fullscreen = "fullscreen";
// int pixels, 0: the window's size as the client last closed it (used from 320 x 240 to 16384).
inline constexpr std::string_view window_width = "window_width";
inline constexpr std::string_view window_height = "window_height";
// string, a key's name, one per action ("key_fire"); absent: the action's default key.
inline constexpr std::string_view key_binding_prefix = bb::KeyBindings::store_prefix;

// ---- Advertising (ads/ad_units.hpp has the defaults)
// string; absent or "": the game's own unit of that format.
inline constexpr std::string_view ad_unit_banner = "ad_unit_banner";
inline constexpr std::string_view ad_unit_interstitial = "ad_unit_interstitial";
inline constexpr std::string_view ad_unit_app_open = "ad_unit_app_open";

}  // namespace boxbots::settings_keys

#pragma once
// Every value the game keeps in the settings store, one row each (platform/store/setting.hpp):
// its key, type, the value a reader takes while it is absent, its range and what it means. Code
// that reads or writes a value goes through its row (row.read(store), row.write(store, v)), or
// names the key by it (a row converts to its key). Settings the engine itself reads (the sound,
// the key bindings) are rows of the engine module that reads them; table() lists those rows by
// reference. README.md shows table() to players (a test holds the page to it).

#include <span>

#include "platform/audio/audio_subsystem.hpp"
#include "platform/input/key_bindings.hpp"
#include "platform/store/setting.hpp"

namespace boxbots::settings_keys {

// ---- The player and the connection
inline constexpr bb::TextSetting name{
    .key = "name",
    .default_value = "",
    .meaning = "the nickname the room shows; absent: the lobby stores \"vobu\" and a number 100..999"};
inline constexpr bb::TextSetting server{.key = "server",
                                        .default_value = "eu",
                                        .meaning = "the region the lobby connects to: \"eu\", \"us\" or \"asie\""};
inline constexpr bb::TextSetting address{
    .key = "address_",
    .default_value = "",
    .meaning =
        "HOST:PORT of the region's server; \"\": the service inside the game (the command line's --server comes first)",
    .member = "<region>"};

// ---- Progress
inline constexpr bb::IntSetting pointmax{
    .key = "pointmax",
    .default_value = 0,
    .meaning = "the build budget earned beyond the editor's base: +1 a room exit, +1 a step of \"exp\""};
inline constexpr bb::IntSetting exp{.key = "exp",
                                    .default_value = 0,
                                    .meaning = "kills towards the next \"pointmax\" step (match/stored_counters.hpp)"};
inline constexpr bb::IntSetting ads{
    .key = "ads",
    .default_value = 0,
    .meaning = "room exits since the start screen zeroed it; every third shows an interstitial ad"};

// ---- Robot designs: records of the layout of design/design_record.hpp, whose count key is the
// row's and whose entries are "<key>_<i>name|px|py|pz|rx|ry|rz".
inline constexpr bb::IntSetting design{.key = "slot0",
                                       .default_value = 0,
                                       .meaning =
                                           "blocks of the design the match builds and the editor opens; below 1: none"};
inline constexpr bb::IntSetting design_slots{.key = "slot",
                                             .default_value = 0,
                                             .meaning =
                                                 "blocks of the design in the editor's slot N, 1..3; below 1: empty",
                                             .member = "<N>"};
inline constexpr bb::TextSetting design_slot_title{.key = "slot_title",
                                                   .default_value = "",
                                                   .meaning = "the name the player gave the editor's slot N",
                                                   .member = "<N>"};
inline constexpr bb::IntSetting design_slot_pick{
    .key = "slot_pick", .default_value = 0, .min = 0, .max = 3, .meaning = "the editor's chosen slot; 0: none"};

// ---- What the game has told the player
inline constexpr bb::FlagSetting first_match_hint_shown{.key = "first_match_hint_shown",
                                                        .default_value = false,
                                                        .meaning = "the first match's how-to-play card has been shown"};
inline constexpr bb::FlagSetting returned_for_idle{
    .key = "returned_for_idle",
    .default_value = false,
    .meaning = "the match returned an idle player to the lobby, which says so and deletes it"};

// ---- The device
inline constexpr const bb::FloatSetting& volume = bb::AudioSubsystem::volume_setting;
inline constexpr const bb::FlagSetting& mute = bb::AudioSubsystem::mute_setting;
inline constexpr bb::FloatSetting ui_scale{.key = "ui_scale",
                                           .default_value = 1.0f,
                                           .min = 0.75f,
                                           .max = 1.5f,
                                           .meaning = "the size of every screen's controls"};
inline constexpr bb::FlagSetting fullscreen{.key = "fullscreen",
                                            .default_value = false,
                                            .meaning = "the window fills the screen"};
// Kept as the client last closed its window; 0 (absent): the window's own size.
inline constexpr bb::IntSetting window_width{.key = "window_width",
                                             .default_value = 0,
                                             .min = 320,
                                             .max = 16384,
                                             .meaning = "the window's width in screen points; 0: not yet kept"};
inline constexpr bb::IntSetting window_height{.key = "window_height",
                                              .default_value = 0,
                                              .min = 240,
                                              .max = 16384,
                                              .meaning = "the window's height in screen points; 0: not yet kept"};
inline constexpr const bb::TextSetting& key_binding = bb::KeyBindings::key_setting;

// ---- Advertising (ads/ad_units.hpp has the game's own units)
inline constexpr bb::TextSetting ad_unit_banner{.key = "ad_unit_banner",
                                                .default_value = "",
                                                .meaning = "the banner's ad unit; \"\": the game's own"};
inline constexpr bb::TextSetting ad_unit_interstitial{.key = "ad_unit_interstitial",
                                                      .default_value = "",
                                                      .meaning = "the interstitial's ad unit; \"\": the game's own"};
inline constexpr bb::TextSetting ad_unit_app_open{.key = "ad_unit_app_open",
                                                  .default_value = "",
                                                  .meaning = "the app-open ad's unit; \"\": the game's own"};

// Every row above, in this order.
std::span<const bb::SettingRow> table();

}  // namespace boxbots::settings_keys

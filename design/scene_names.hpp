#pragma once
// The scenes of the game's road: start screen, lobby, match and editor.

#include <array>
#include <string_view>

namespace boxbots::scene {

inline constexpr std::string_view start = "room_start";
inline constexpr std::string_view lobby = "room_name";
inline constexpr std::string_view match = "room_game";
inline constexpr std::string_view editor = "room_craft";
// Every scene the game loads by name.
inline constexpr std::array<std::string_view, 4> all = {start, lobby, match, editor};

}  // namespace boxbots::scene

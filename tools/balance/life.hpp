#pragma once
// One life of one robot in a balance-lab match, as the game counted it: from the robot's set-up
// to its core's destruction (or to the end of the match, for a robot still alive then).

#include <cstdint>
#include <string>

namespace boxbots::balance {

// The name the lab gives the player's robot built from the match scene's default layout.
inline constexpr const char* starter = "starter";

struct Life {
  std::string design;      // "starter", or a bot design ("Car/car7")
  std::int32_t cost = 0;   // the editor's points of the blocks it started with
  std::int32_t kills = 0;  // cores its shots destroyed
  std::int32_t score = 0;  // its match score when the life ended (kills and items)
  bool died = false;       // its core was destroyed; false: alive when the match ended
  double seconds = 0.0;    // game time alive
  std::uint64_t seed = 0;  // the match it was lived in
};

}  // namespace boxbots::balance

#pragma once
// Kinds of robot parts and the sides through which blocks connect (the numeric values are what
// templates store), with the arena's size and the whole-degree angles robots aim by.

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/core/math.hpp"

namespace boxbots {

// Kind of a robot part; `hero` is the core, which sits on the robot root.
enum class type_box : std::int32_t { none = 0, hero = 1, box = 2, jet = 3, gun = 4, armor = 5 };

// Side of a block through which it connects to a neighbour.
enum class type_dir : std::int32_t { up = 0, down = 1, right = 2, left = 3 };

// Offset of each side in the block's own frame, indexed by type_dir; blocks sit on a unit grid.
inline constexpr std::array<bb::Vec3, 4> side_offsets{bb::Vec3{0, 1, 0}, bb::Vec3{0, -1, 0}, bb::Vec3{1, 0, 0},
                                                      bb::Vec3{-1, 0, 0}};

// The arena square: robots are held inside -75..75 on x and y.
inline constexpr float arena_half_size = 75.0f;

// Degrees of the direction with components x and y (atan2's order: y first), truncated towards
// zero: the whole-degree angles robots aim and steer by.
inline std::int32_t whole_degrees(float y, float x) {
  return static_cast<std::int32_t>(std::atan2(y, x) * bb::rad_to_deg);
}

// Layer names the match assigns at run time.
inline constexpr const char* layer_box_kill = "box_kill";

}  // namespace boxbots

#pragma once
// Which blocks of a design stay on the robot in the match. A block stays when a chain of links
// joins it to the core, two neighbouring blocks being linked only when each has an attachment
// side pointing at the other (the match's connectivity sweep); anything else falls off at once.
// A linked block is a cut point when destroying it would make other blocks fall off.

#include <cstdint>
#include <vector>

#include "design/robot_types.hpp"

namespace boxbots::design {

// A block on the unit grid, with its attachment sides as world directions.
struct LinkBlock {
  int x = 0;
  int y = 0;
  std::uint8_t sides = 0;  // bit per world direction, indexed like type_dir: up, down, right, left
};

// The world directions of the sides `typedir` on a block turned by `z_degrees` about z
// (quarter turns; other angles go to the nearest grid direction).
std::uint8_t world_sides(const std::vector<type_dir>& typedir, float z_degrees);

struct LinkReport {
  std::vector<bool> attached;  // per block: joined to the core
  std::vector<bool> cut;       // per block: its loss would cut other blocks off
};

// blocks[0] is the core; the report has one entry per block.
LinkReport analyse_links(const std::vector<LinkBlock>& blocks);

}  // namespace boxbots::design

/*
 * Works out which blocks hang together with the core, block 0, and which of them hold others on.
 * world_sides turns a block's connecting sides into a bit mask for its rotation; analyse_links
 * floods over such masks from the core, once with every block and once more without each attached
 * one.
 */
#include "editor/design_links.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "platform/core/math.hpp"

namespace boxbots::design {

namespace {

// Indexed by type_dir, whose values also number the mask bits, so the order must match the enum.
constexpr int dx[4] = {0, 0, 1, -1};
constexpr int dy[4] = {1, -1, 0, 0};
constexpr int opposite[4] = {1, 0, 3, 2};

int direction_of(int x, int y) {
  for (int d = 0; d < 4; ++d)
    if (dx[d] == x && dy[d] == y) return d;
  return -1;
}

// Reached from the core through links, never passing `skipped` (-1: none).
std::vector<bool> reach(const std::vector<LinkBlock>& blocks, const std::map<std::pair<int, int>, int>& at,
                        int skipped) {
  std::vector<bool> seen(blocks.size(), false);
  if (blocks.empty()) return seen;
  std::vector<int> open{0};
  seen[0] = true;
  while (!open.empty()) {
    const int a = open.back();
    open.pop_back();
    for (int d = 0; d < 4; ++d) {
      // A link needs both blocks: right (bit 2) on this one joins only a neighbour with left (bit
      // 3).
      if (!(blocks[a].sides & (1u << d))) continue;
      const auto it = at.find({blocks[a].x + dx[d], blocks[a].y + dy[d]});
      if (it == at.end()) continue;
      const int b = it->second;
      if (b == skipped || seen[b] || !(blocks[b].sides & (1u << opposite[d]))) continue;
      seen[b] = true;
      open.push_back(b);
    }
  }
  return seen;
}

}  // namespace

std::uint8_t world_sides(const std::vector<type_dir>& typedir, float z_degrees) {
  const float a = z_degrees * bb::deg_to_rad;
  const float c = std::cos(a);
  const float s = std::sin(a);
  std::uint8_t bits = 0;
  for (type_dir side : typedir) {
    const int i = static_cast<int>(side);
    if (i < 0 || i > 3) continue;
    // Rounding removes float error: up turned 90 degrees gives (-1, 0), left. At 45 degrees it
    // gives (-1, 1), which matches no direction, so the side is dropped.
    const int x = static_cast<int>(std::lround(c * dx[i] - s * dy[i]));
    const int y = static_cast<int>(std::lround(s * dx[i] + c * dy[i]));
    const int d = direction_of(x, y);
    if (d >= 0) bits = static_cast<std::uint8_t>(bits | (1u << d));
  }
  return bits;
}

LinkReport analyse_links(const std::vector<LinkBlock>& blocks) {
  // The first block on a cell is the one the match's point query finds there.
  std::map<std::pair<int, int>, int> at;
  // A later block on a taken cell is not entered, so the flood cannot reach it and it stays
  // unattached.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    at.emplace(std::make_pair(blocks[i].x, blocks[i].y), static_cast<int>(i));
  LinkReport report;
  report.attached = reach(blocks, at, -1);
  report.cut.assign(blocks.size(), false);
  // In a row 0-1-2, leaving out 1 strands 2, so 1 is a cut and 2 is not.
  for (std::size_t v = 1; v < blocks.size(); ++v) {
    if (!report.attached[v]) continue;
    const std::vector<bool> without = reach(blocks, at, static_cast<int>(v));
    for (std::size_t other = 1; other < blocks.size(); ++other)
      if (other != v && report.attached[other] && !without[other]) {
        report.cut[v] = true;
        break;
      }
  }
  return report;
}

}  // namespace boxbots::design

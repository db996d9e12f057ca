/*
 * Keeps whole design states in a list with at_ as the current position. record adds a state after
 * at_, while undo and redo just move at_ and return a copy for the caller to apply.
 */
#include "editor/edit_history.hpp"

#include <cmath>

namespace boxbots {

namespace {
constexpr float tolerance = 1e-3f;

bool near(float a, float b) { return std::fabs(a - b) <= tolerance; }
bool near(bb::Vec3 a, bb::Vec3 b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }
// Angles in degrees compared on the circle: 359.9999 and 0 are the same turn.
bool same_angle(float a, float b) {
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return d <= tolerance || 360.0f - d <= tolerance;
}
}  // namespace

// Blocks are compared by index, so the same blocks in another order count as a different design.
bool DesignState::same_as(const DesignState& other) const {
  if (blocks.size() != other.blocks.size() || !same_angle(ghost_turn, other.ghost_turn)) return false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& a = blocks[i];
    const auto& b = other.blocks[i];
    if (a.name != b.name || !near(a.position, b.position) || !same_angle(a.euler.x, b.euler.x) ||
        !same_angle(a.euler.y, b.euler.y) || !same_angle(a.euler.z, b.euler.z))
      return false;
  }
  return true;
}

void EditHistory::reset(DesignState opened) {
  // Copied here because the move below gives the argument away.
  opened_ = opened;
  states_.clear();
  states_.push_back(std::move(opened));
  at_ = 0;
}

bool EditHistory::record(DesignState now) {
  if (states_.empty()) {
    reset(std::move(now));
    return false;
  }
  if (states_[at_].same_as(now)) return false;
  // Undone states go first: with five states and at_ at 2, three remain and the new one becomes
  // the fourth.
  states_.resize(at_ + 1);
  states_.push_back(std::move(now));
  // Dropping the oldest state moves the point where undo stops, but opened_ is unaffected.
  if (states_.size() > max_steps) states_.erase(states_.begin());
  at_ = states_.size() - 1;
  return true;
}

std::optional<DesignState> EditHistory::undo() {
  if (!can_undo()) return std::nullopt;
  return states_[--at_];
}

std::optional<DesignState> EditHistory::redo() {
  if (!can_redo()) return std::nullopt;
  return states_[++at_];
}

}  // namespace boxbots

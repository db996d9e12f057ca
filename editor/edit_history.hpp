#pragma once
// Undo and redo for the editor: the design as it stood after each edit (its blocks in child
// order, and the ghost's turn), back to the design the editor opened with. An edit that changes
// nothing leaves no step; a new edit after undos drops the steps that were undone.

#include <cstddef>
#include <optional>
#include <vector>

#include "design/design_record.hpp"

namespace boxbots {

struct DesignState {
  std::vector<design::StoredBlock> blocks;
  float ghost_turn = 0.0f;  // degrees about z

  // Equal within a thousandth of a unit or degree (angles read back from rotations wobble).
  bool same_as(const DesignState& other) const;
};

class EditHistory {
 public:
  static constexpr std::size_t max_steps = 256;

  // Forgets every step: `opened` is where undo stops.
  void reset(DesignState opened);
  // The state after an edit; false (no step) when it equals the current one.
  bool record(DesignState now);
  // The state to go back or forward to, or none at either end.
  std::optional<DesignState> undo();
  std::optional<DesignState> redo();
  // The state `reset` was given, kept however many steps have been dropped since.
  const DesignState& opened() const { return opened_; }
  bool can_undo() const { return at_ > 0; }
  bool can_redo() const { return at_ + 1 < states_.size(); }

 private:
  std::vector<DesignState> states_;
  std::size_t at_ = 0;
  DesignState opened_;
};

}  // namespace boxbots

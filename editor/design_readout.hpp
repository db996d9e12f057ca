#pragma once
// The design's live numbers and its weak points, from the parts' own fields and the match's
// rules, refreshed whenever the robot's blocks change.
//
// Stats count the core and the blocks that stay on in the match (those linked to the core; see
// design_links.hpp): speed S = the robot's player_speed + the blocks' addSpeed (units per
// second), turning R = player_rotate + the blocks' addRotate (a player's core adds nothing to
// either), hit points of core and blocks, guns and their damage per second (each gun's atk per
// reload seconds), and the budget spent. Blocks that would fall off
// at once are marked red; with the cut-point view on, blocks whose loss would cut others off are
// marked orange.

#include "editor/design_links.hpp"
#include "platform/core/core.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

struct DesignStats {
  float speed = 0.0f;  // S, units per second
  float turn = 0.0f;   // R
  float hp = 0.0f;
  int guns = 0;
  float dps = 0.0f;  // damage per second of all guns firing
  int blocks = 0;    // in the part container
  int loose = 0;     // of those, not linked to the core
  int cuts = 0;      // linked blocks whose loss cuts others off
  int spent = 0;
  int budget = 0;
};

// The links of the robot being edited: its blocks in the part container's child order (those
// going at the end of this frame left out) and their link report, entry 0 being the core.
struct EditedLinks {
  std::vector<const bb::Transform*> blocks;
  design::LinkReport links;
  // Blocks not linked to the core: they fall off in the match.
  int loose() const;
  // Whether `block` is one of them (false for a block that is not listed).
  bool is_loose(const bb::Transform& block) const;
};
EditedLinks edited_links(const bb::Transform& hero, const bb::Transform& box);

class DesignReadout : public bb::Component {
  BB_COMPONENT(DesignReadout)
 public:
  bb::Ref<bb::Text> txt_stats;
  bb::Ref<bb::Transform> marks;  // holder of the red and orange marks
  bool show_cuts = false;
  bb::Ref<bb::Text> txt_cuts;  // the cut-point toggle's label

  void Btn_Cuts();
  // The numbers as of the latest refresh (every frame in which the design changed).
  const DesignStats& stats() const { return stats_; }
  // Per block of the container, in child order: 0 fine, 1 loose (red), 2 cut point (orange).
  const std::vector<int>& marks_shown() const { return shown_; }

  void late_update() override;
  static void describe(bb::Describe<DesignReadout>& d);

 private:
  void refresh();
  void mark(std::size_t n, bb::Vec3 at, bb::Color color);
  std::uint64_t signature_ = 0;
  bool had_cuts_ = false;
  DesignStats stats_;
  std::vector<int> shown_;
};

}  // namespace boxbots

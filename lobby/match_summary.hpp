#pragma once
// MatchSummary: what the player's latest life came to and the build budget it earned, on the
// match's end panel and in the lobby the player comes back to: "2 kills · 34 score · 5 items ·
// 1:12 alive", "Blocks shot off 3 · cut off 1" and "+2 build budget: 122" (the budget the editor
// gives for the stored "pointmax" now, and how much of it came since that life began: kills, and
// the point every room exit earns). `panel` is shown only once a life has been played since launch.
// While it is, the objects laid out `below` it (the lobby's showcase and the panel that covers it)
// start `room` canvas units lower in every form, so before the first match they fill the space.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class MatchSummary : public bb::Component {
  BB_COMPONENT(MatchSummary)
 public:
  bb::Ref<bb::SceneObject> panel;  // may be absent
  bb::Ref<bb::Text> txt_life;      // the life's two lines; may be absent
  bb::Ref<bb::Text> txt_budget;    // may be absent
  std::vector<bb::Ref<bb::SceneObject>> below;
  float room = 0.0f;  // canvas units

  void update() override;
  static void describe(bb::Describe<MatchSummary>& d);

 private:
  void make_room(bool shown);
  bool room_made_ = false;
};

// "+2 build budget: 122" for "pointmax" gone from `before` to `now`; "Build budget: 120" when it
// did not grow.
std::string budget_progress(std::int32_t before, std::int32_t now);

}  // namespace boxbots

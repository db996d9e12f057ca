/*
 * Refreshes the summary every frame by polling the shared life record and the stored settings, so
 * nothing has to announce a change. The update first brings the panel and the layout beneath it in
 * line with whether a life has begun, and writes the texts only after that.
 */
#include "lobby/match_summary.hpp"

#include <algorithm>

#include "design/settings_keys.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "match/life_record.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/form_rect.hpp"
#include "platform/ui/ui_rect.hpp"

namespace boxbots {

namespace {
// A negative "pointmax" counts as zero, so the budget never falls below the base unless the cap
// itself is lower.
std::int32_t budget_for(std::int32_t pointmax) {
  return std::min(Scr_InventoryCraft::budget_base + std::max(0, pointmax), Scr_InventoryCraft::budget_cap);
}
}  // namespace

std::string budget_progress(std::int32_t before, std::int32_t now) {
  const std::int32_t budget = budget_for(now);
  // The gain is taken between capped budgets: with both ends at the cap it is 0, and the plain
  // form is shown although "pointmax" grew.
  const std::int32_t gained = budget - budget_for(before);
  return gained > 0 ? bb::str("+", gained, " build budget: ", budget) : bb::str("Build budget: ", budget);
}

BB_REGISTER_COMPONENT(MatchSummary);

void MatchSummary::describe(bb::Describe<MatchSummary>& d) {
  d.field("panel", &MatchSummary::panel)
      .field("txt_life", &MatchSummary::txt_life)
      .field("txt_budget", &MatchSummary::txt_budget)
      .field("below", &MatchSummary::below)
      .field("room", &MatchSummary::room, bb::FieldRange{0.0f, 1000.0f});
}

// Moves the top edge of each placement (the usual one and every form's) by `room`, keeping the
// bottom edge where it is, whatever the pivot.
void MatchSummary::make_room(bool shown) {
  room_made_ = shown;
  const float down = shown ? room : -room;
  const auto move_top = [down](bb::Vec2& size, bb::Vec2& offset, bb::Vec2 pivot) {
    // With room 100 and pivot 0.5 the height loses 100 and the offset gains 50: the top edge moves
    // 100, the bottom edge 0.
    size.y -= down;
    offset.y += down * (1.0f - pivot.y);
  };
  for (const bb::Ref<bb::SceneObject>& o : below) {
    if (!o) continue;
    for (const auto& c : o->components()) {
      if (auto* r = dynamic_cast<bb::UiRect*>(c.get())) move_top(r->size, r->offset, r->pivot);
      if (auto* f = dynamic_cast<bb::FormRect*>(c.get())) move_top(f->size, f->offset, f->pivot);
    }
  }
}

void MatchSummary::update() {
  const LifeRecord& life = life_record();
  if (panel && panel->active_self() != life.begun) panel->set_active(life.begun);
  // The shift is relative, so it runs only when the state flips; repeated each frame it would add
  // up.
  if (room_made_ != life.begun) make_room(life.begun);
  if (!life.begun) return;
  if (txt_life) txt_life->text = life_line(life) + "\n" + blocks_line(life);
  if (txt_budget)
    txt_budget->text = budget_progress(life.pointmax_before, bb::settings().get_int(settings_keys::pointmax));
}

}  // namespace boxbots

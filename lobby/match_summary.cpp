#include "lobby/match_summary.hpp"

#include <algorithm>

#include "editor/scr_inventory_craft.hpp"
#include "match/life_record.hpp"
#include "platform/store/settings_store.hpp"

namespace bb {

namespace {
std::int32_t budget_for(std::int32_t pointmax) {
  return std::min(Scr_InventoryCraft::budget_base + std::max(0, pointmax), Scr_InventoryCraft::budget_cap);
}
}  // namespace

std::string budget_progress(std::int32_t before, std::int32_t now) {
  const std::int32_t budget = budget_for(now);
  const std::int32_t gained = budget - budget_for(before);
  return gained > 0 ? str("+", gained, " build budget: ", budget) : str("Build budget: ", budget);
}

BB_REGISTER_COMPONENT(MatchSummary);

void MatchSummary::describe(Describe<MatchSummary>& d) {
  d.field("panel", &MatchSummary::panel).field("txt_life", &MatchSummary::txt_life).field("txt_budget", &MatchSummary::txt_budget);
}

void MatchSummary::update() {
  const boxbots::LifeRecord& life = boxbots::life_record();
  if (panel && panel->active_self() != life.begun) panel->set_active(life.begun);
  if (!life.begun) return;
  if (txt_life) txt_life->text = boxbots::life_line(life) + "\n" + boxbots::blocks_line(life);
  if (txt_budget) txt_budget->text = budget_progress(life.pointmax_before, settings().get_int("pointmax"));
}

}  // namespace bb

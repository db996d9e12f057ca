/*
 * Keeps one budget pointer per thread without owning it; installing null clears it.
 */
#include "match/editor_budget.hpp"

namespace boxbots {

namespace {
thread_local EditorBudget* installed_budget = nullptr;
}

EditorBudget* EditorBudget::In() { return installed_budget; }
void EditorBudget::install(EditorBudget* budget) { installed_budget = budget; }

}  // namespace boxbots

/*
 * Looks the current budget up in the engine's registry.
 */
#include "match/editor_budget.hpp"

#include "platform/core/registry.hpp"

namespace boxbots {

EditorBudget* EditorBudget::In() { return bb::find_one<EditorBudget>(); }

}  // namespace boxbots

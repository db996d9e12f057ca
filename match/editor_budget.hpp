#pragma once
// The editor's build budget as parts see it: a block destroyed in the editor scene gives its
// cost back. The editor controller provides itself as the engine's EditorBudget while its scene
// runs (bb::provide<EditorBudget>, registry.hpp), so parts need not know the editor.

#include <cstdint>

namespace boxbots {

class EditorBudget {
 public:
  // The current engine's budget (the newest provided), or null outside the editor.
  static EditorBudget* In();
  // Lowers the budget in use by `point`.
  virtual void refund(std::int32_t point) = 0;

 protected:
  ~EditorBudget() = default;
};

}  // namespace boxbots

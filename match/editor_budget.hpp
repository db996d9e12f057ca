#pragma once
// The editor's build budget as parts see it: a block destroyed in the editor scene gives its
// cost back. The editor controller registers itself here while its scene runs, so parts need
// not know the editor.

#include <cstdint>

namespace boxbots {

class EditorBudget {
 public:
  // The registered budget on this thread, or null outside the editor.
  static EditorBudget* In();
  static void install(EditorBudget* budget);
  // Lowers the budget in use by `point`.
  virtual void refund(std::int32_t point) = 0;

 protected:
  ~EditorBudget() = default;
};

}  // namespace boxbots

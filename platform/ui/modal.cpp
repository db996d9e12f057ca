/*
 * Lists the enabled modals in the shared UI state and takes the screen's dim colour from the last
 * active one.
 */
#include "platform/ui/modal.hpp"

#include <vector>

#include "platform/core/scene_object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {

namespace {
std::vector<Ref<Modal>>& shown_modals() { return detail::ui_state().modals; }
}  // namespace

void Modal::on_enable() { detail::register_in(shown_modals(), this); }
void Modal::on_disable() { detail::unregister_from(shown_modals(), this); }

std::optional<Color> modal_dim() {
  const auto& list = shown_modals();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Modal* m = it->get();
    // Entries whose modal is gone or inactive are passed over, so an earlier one can still supply
    // the dim.
    if (!m || !m->active_and_enabled()) continue;
    const auto* backdrop = m->object().get_component<Graphic>();
    // A modal without a Graphic dims with black at 60% opacity.
    return backdrop ? backdrop->color : Color(0.0f, 0.0f, 0.0f, 0.6f);
  }
  return std::nullopt;
}

}  // namespace bb

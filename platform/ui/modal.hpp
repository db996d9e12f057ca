#pragma once
// Modal: marks a backdrop that dims the screen behind a panel the player must deal with first
// (settings, help, the end of a match). While one is shown, modal_dim() gives the colour of its
// Graphic, so that what is drawn above every canvas (an ad banner, in the strip canvases keep
// free) is dimmed with the rest of the screen.

#include <optional>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace bb {

class Modal : public Component {
  BB_COMPONENT(Modal)
 public:
  void on_enable() override;
  void on_disable() override;
  static void describe(Describe<Modal>&) {}
};

// The dim of the modal shown last, or none while no modal is shown; per engine.
std::optional<Color> modal_dim();

}  // namespace bb

#pragma once
// NameLabel: draws the Text beside it at its object's place in the world, as the main camera
// sees it, so a robot's name floats above the robot (screen canvases only place controls on the
// screen). Text colour and font size come from the Text; `pixels_per_font_unit` scales the font
// size to screen pixels.

#include "platform/core/component.hpp"

namespace boxbots {

class NameLabel : public bb::Component {
  BB_COMPONENT(NameLabel)

 public:
  static void describe(bb::Describe<NameLabel>& d);

  float pixels_per_font_unit = 1.0f;

  void on_gui() override;
};

}  // namespace boxbots

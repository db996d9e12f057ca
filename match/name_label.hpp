#pragma once
// NameLabel: draws the Text beside it at its object's place in the world, as the main camera
// sees it, so a robot's name floats above the robot (screen canvases only place controls on the
// screen). Text colour and font size come from the Text; `pixels_per_font_unit` scales the font
// size to screen pixels. With `above` set, the label is drawn at that object's position plus
// `offset` (world units, never turned), and at least `clearance` above the top edge of the highest
// block under that object, so it stays above its robot, clear of its blocks, however the robot is
// built and turns; otherwise at its own object's position.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class NameLabel : public bb::Component {
  BB_COMPONENT(NameLabel)

 public:
  static void describe(bb::Describe<NameLabel>& d);

  float pixels_per_font_unit = 1.0f;
  bb::Ref<bb::Transform> above;
  bb::Vec2 offset{0.0f, 0.0f};
  float clearance = 0.4f;  // world units from the highest block's top edge to the label's centre

  // Where the label is drawn, in world units.
  bb::Vec3 world_point() const;

  void on_gui() override;
};

}  // namespace boxbots

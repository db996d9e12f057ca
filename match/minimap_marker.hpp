#pragma once
// MinimapMarker: the dot that stands for a robot on the minimap. The local human robot's dot is
// drawn in `own_color` at `own_size` and above the others, so the player finds themselves at a
// glance; every other robot keeps the colour and size its template gives.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace boxbots {

class MinimapMarker : public bb::Component {
  BB_COMPONENT(MinimapMarker)

 public:
  static void describe(bb::Describe<MinimapMarker>& d);

  bb::Color own_color{1.0f, 0.85f, 0.2f, 1.0f};
  bb::Vec2 own_size{8.0f, 8.0f};  // world units

  void start() override;
};

}  // namespace boxbots

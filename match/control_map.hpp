#pragma once
// Control_Map: the match scene's item spawner. When the scene starts it strews 50 items "BoxI"
// under the holder tagged "BoxMapp", then tops the arena up by one item a second while fewer
// than 100 tagged "BoxI" exist. Items are plain local objects: every device keeps its own set.

#include "platform/core/component.hpp"

namespace boxbots {

class Control_Map : public bb::Component {
  BB_COMPONENT(Control_Map)

 public:
  static constexpr int initial_items = 50;
  static constexpr int max_items = 100;
  static constexpr float top_up_period = 1.0f;  // seconds
  // Item coordinates are whole numbers in [item_low, item_high).
  static constexpr int item_low = -70;
  static constexpr int item_high = 70;

  static void describe(bb::Describe<Control_Map>& d);

  // The endless top-up: one item when short of the cap, then a 1 s wait; the first pass at once.
  bb::Routine getMap();
  // One item at a random whole point, under the holder; null when "BoxI" does not load.
  static bb::SceneObject* create_item();

  void start() override;
};

}  // namespace boxbots

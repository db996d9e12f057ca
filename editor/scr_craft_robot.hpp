#pragma once
// ScrCraftRobot: the editing grid, 11 rows of 15 cells (copies of the template "border") at
// whole-unit positions relative to `robot`: x from -3 to 11, y from 4 down to -6, made row by
// row from the top, each row from left to right. Place and drags act only over a cell.

#include "platform/core/core.hpp"

namespace boxbots {

class ScrCraftRobot : public bb::Component {
  BB_COMPONENT(ScrCraftRobot)
 public:
  static constexpr int rows = 11;
  static constexpr int columns = 15;
  static constexpr int first_x = -3;
  static constexpr int top_y = 4;

  bb::Ref<bb::Transform> robot;  // parent of the cells

  void awake() override;
  static void describe(bb::Describe<ScrCraftRobot>& d);
};

}  // namespace boxbots

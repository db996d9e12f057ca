/*
 * Builds the editing grid in awake by copying the border template, cell by cell, under the robot.
 */
#include "editor/scr_craft_robot.hpp"

namespace boxbots {

void ScrCraftRobot::awake() {
  const bb::Template* border = bb::load_template("border");
  if (!border || !robot) return;
  for (int a = 0; a < rows; ++a)
    for (int x = first_x; x < first_x + columns; ++x) {
      bb::SceneObject& cell = bb::instantiate(*border, bb::Vec3(0.0f), bb::identity_rotation());
      cell.transform().set_parent(&*robot, /*keep_world=*/false);
      // Row 0 lies at y 4 and row 10 at 4 - 10 = -6, local to the robot.
      cell.transform().set_local_position(bb::Vec3(static_cast<float>(x), static_cast<float>(top_y - a), 0.0f));
    }
}

void ScrCraftRobot::describe(bb::Describe<ScrCraftRobot>& d) { d.field("robot", &ScrCraftRobot::robot); }

BB_REGISTER_COMPONENT(ScrCraftRobot);

}  // namespace boxbots

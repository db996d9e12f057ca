/*
 * Builds the editing grid once, when the component awakes; without the template or the parent no
 * cell is made.
 */
#include "editor/scr_craft_robot.hpp"

namespace bb {

void ScrCraftRobot::awake() {
  const Template* border = load_template("border");
  if (!border || !robot) return;
  for (int a = 0; a < rows; ++a)
    for (int x = first_x; x < first_x + columns; ++x) {
      SceneObject& cell = instantiate(*border, Vec3(0.0f), identity_rotation());
      cell.transform().set_parent(&*robot, /*keep_world=*/false);
      // Row a = 0 lies at y = 4 and row 10 at 4 - 10 = -6.
      cell.transform().set_local_position(Vec3(static_cast<float>(x), static_cast<float>(top_y - a), 0.0f));
    }
}

void ScrCraftRobot::describe(Describe<ScrCraftRobot>& d) { d.field("robot", &ScrCraftRobot::robot); }

BB_REGISTER_COMPONENT(ScrCraftRobot);

}  // namespace bb

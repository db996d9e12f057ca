/*
 * Finds the part container by its fixed child name, "box".
 */
#include "lobby/robot_parts.hpp"

#include "platform/core/core.hpp"

namespace bb {

Transform* robot_part_container(SceneObject& robot) { return robot.transform().find("box"); }

}  // namespace bb

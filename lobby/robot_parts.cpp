/*
 * Looks the container up by its name, "box", through the root's transform.
 */
#include "lobby/robot_parts.hpp"

#include "platform/core/core.hpp"

namespace boxbots {

bb::Transform* robot_part_container(bb::SceneObject& robot) { return robot.transform().find("box"); }

}  // namespace boxbots

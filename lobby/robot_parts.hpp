#pragma once
// Where a robot keeps its blocks: the part container under its root.

namespace bb {
class SceneObject;
class Transform;
}  // namespace bb

namespace boxbots {

// The robot's part container; null when the object is not a robot.
bb::Transform* robot_part_container(bb::SceneObject& robot);

}  // namespace boxbots

#pragma once
// Where a robot keeps its blocks: the part container under its root.

namespace bb {

class SceneObject;
class Transform;

// The robot's part container; null when the object is not a robot.
Transform* robot_part_container(SceneObject& robot);

}  // namespace bb

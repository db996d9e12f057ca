#pragma once
// RobotAssembly: the one way a robot's blocks are made from a layout, for every builder: the
// match's start (the stored design, or the scene's default robot), a bot's design, the rebuild,
// and the editor's load, default robot and undo.
//
// A layout is a list of blocks, each a part template's name, a place (world units) and a turn,
// both relative to the robot's part container. A block is made from its part template and hung
// under the container with those values as its local position and rotation, so the robot's own
// placement applies to it through the container, whatever the robot's pose. Blocks are made as
// plain local objects (the editor's robot) or as networked parts of a robot (the match): the room
// service makes each on every device, where it finds the robot by the view id in its creation
// data and hangs itself under that device's copy of the container (ScrBox).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {
class NetworkClient;
class SceneObject;
class Template;
class Transform;
}  // namespace bb

namespace boxbots {

namespace design {
struct StoredBlock;
}

class Player_Control;

// One block of a layout.
struct LayoutBlock {
  int index = 0;                                // its entry in the layout
  std::string name;                             // the part template's name
  bb::Vec3 position{0.0f};                      // relative to the part container, world units
  bb::Quat rotation = bb::identity_rotation();  // relative to the part container

  // A design entry as stored or read back: its Euler angles (degrees) give the turn.
  static LayoutBlock from(const design::StoredBlock& entry);
};

// Design entries as layout blocks, in order.
std::vector<LayoutBlock> layout_of(const std::vector<design::StoredBlock>& entries);
// A template robot's blocks as placed: its direct children in child order, each with its name,
// local position and rotation in the scene. The template robot stands unturned (a scene's own
// object, or a template made at no turn), so that rotation is also its turn inside the robot.
std::vector<LayoutBlock> placed_blocks(const bb::Transform& template_robot);

// What a block made from entry `index` of a layout is called where the rebuild must find it
// again: the template name followed by the index in decimal ("box1" at 12 is "box112").
std::string indexed_part_name(std::string_view name, int index);

class RobotAssembly {
 public:
  // Plain local blocks under `container` (the editor's robot).
  static RobotAssembly local(bb::Transform& container);
  // Networked parts of `robot` under its part container, made through this thread's room
  // client; none when the robot has no container, is not a networked object or there is no
  // client.
  static std::optional<RobotAssembly> networked(Player_Control& robot);
  // The same for a robot root whose container is found by the caller.
  static std::optional<RobotAssembly> networked(bb::SceneObject& robot_root, bb::Transform& container);

  // Each block made is given its indexed_part_name here (copies on other devices keep the
  // template's name).
  RobotAssembly& name_by_index();
  // Each block made is marked linked to the core at once (ScrBox::ToHero) instead of when it
  // starts: a connectivity sweep under way does not drop it, and the editor counts it linked.
  RobotAssembly& mark_linked();

  // Every block now under the container goes, on this device only, at the end of this frame
  // (so the list of children stays whole while blocks are made).
  void clear() const;
  // Makes one block from `part` (the template `block` names); null when the room service
  // refused it.
  bb::SceneObject* make(const bb::Template& part, const LayoutBlock& block) const;
  // Makes every block whose name loads a template, in order. Any other is skipped, with the
  // warning "<what> part '<name>' skipped: no part template" when `what` is not empty.
  void make_all(const std::vector<LayoutBlock>& blocks, std::string_view what = {}) const;
  // Makes every entry of the stored design that its reader passes (design::for_each_stored_block:
  // catalogued parts within bounds, each skip logged), calling `before` with each entry first.
  void make_stored_design(const std::function<void(const design::StoredBlock&)>& before = {}) const;

 private:
  explicit RobotAssembly(bb::Transform& container) : container_(&container) {}

  bb::Transform* container_;
  bb::NetworkClient* net_ = nullptr;  // null: local blocks
  std::int32_t robot_view_id_ = 0;
  bool name_by_index_ = false;
  bool mark_linked_ = false;
};

}  // namespace boxbots

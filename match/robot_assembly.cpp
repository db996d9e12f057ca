#include "match/robot_assembly.hpp"

#include "design/design_record.hpp"
#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"

namespace boxbots {

LayoutBlock LayoutBlock::from(const design::StoredBlock& entry) {
  return LayoutBlock{entry.index, entry.name, entry.position, entry.rotation()};
}

std::vector<LayoutBlock> layout_of(const std::vector<design::StoredBlock>& entries) {
  std::vector<LayoutBlock> blocks;
  blocks.reserve(entries.size());
  for (const design::StoredBlock& entry : entries) blocks.push_back(LayoutBlock::from(entry));
  return blocks;
}

std::vector<LayoutBlock> placed_blocks(const bb::Transform& template_robot) {
  std::vector<LayoutBlock> blocks;
  int index = 0;
  for (const bb::Transform* child : template_robot.children())
    blocks.push_back(LayoutBlock{index++, child->object().name(), child->local_position(), child->rotation()});
  return blocks;
}

std::string indexed_part_name(std::string_view name, int index) {
  std::string made(name);
  made += std::to_string(index);
  return made;
}

RobotAssembly RobotAssembly::local(bb::Transform& container) { return RobotAssembly(container); }

std::optional<RobotAssembly> RobotAssembly::networked(Player_Control& robot) {
  bb::Transform* container = robot.box.get();
  if (!container) return std::nullopt;
  return networked(robot.object(), *container);
}

std::optional<RobotAssembly> RobotAssembly::networked(bb::SceneObject& robot_root, bb::Transform& container) {
  bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  const auto* view = robot_root.get_component<bb::NetworkView>();
  if (!net || !view || !view->networked()) return std::nullopt;
  RobotAssembly assembly(container);
  assembly.net_ = net;
  assembly.robot_view_id_ = view->view_id();
  return assembly;
}

RobotAssembly& RobotAssembly::name_by_index() {
  name_by_index_ = true;
  return *this;
}

RobotAssembly& RobotAssembly::mark_linked() {
  mark_linked_ = true;
  return *this;
}

void RobotAssembly::clear() const {
  for (bb::Transform* old : container_->children()) bb::destroy(old->object());
}

bb::SceneObject* RobotAssembly::make(const bb::Template& part, const LayoutBlock& block) const {
  // The block's place and turn are its values inside the container, not in the arena: the room
  // service creates the part at them on every device, and each device (this one here, the
  // others in ScrBox) hangs it under its copy of the container keeping them as local values. The
  // robot's own position and rotation, which differ from device to device by the network's
  // delay and change while the parts arrive, therefore reach the block once, through the
  // parent; added in here as well, a turned robot would get its blocks turned twice.
  bb::SceneObject* made = nullptr;
  if (net_)
    made = net_->instantiate(part.path(), block.position, block.rotation, 0, {robot_view_id_});
  else
    made = &bb::instantiate(part, block.position, block.rotation);
  if (!made) return nullptr;
  made->transform().set_parent(container_, /*keep_world=*/false);
  if (mark_linked_)
    if (auto* scr = made->get_component<ScrBox>()) scr->ToHero = true;
  if (name_by_index_) made->set_name(indexed_part_name(block.name, block.index));
  return made;
}

void RobotAssembly::make_all(const std::vector<LayoutBlock>& blocks, std::string_view what) const {
  for (const LayoutBlock& block : blocks) {
    const bb::Template* part = bb::load_template(block.name);
    if (!part) {
      if (!what.empty()) bb::log_warn(bb::str(what, " part '", block.name, "' skipped: no part template"));
      continue;
    }
    make(*part, block);
  }
}

void RobotAssembly::make_stored_design(const std::function<void(const design::StoredBlock&)>& before) const {
  design::for_each_stored_block([&](const design::StoredBlock& entry, const bb::Template& part) {
    if (before) before(entry);
    make(part, LayoutBlock::from(entry));
  });
}

}  // namespace boxbots

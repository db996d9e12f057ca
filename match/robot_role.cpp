/*
 * Network state is tested first and ownership second, so `ai` decides only for robots this device
 * owns.
 */
#include "match/robot_role.hpp"

#include "platform/net/network_view.hpp"

namespace boxbots {

RobotRole robot_role(const bb::NetworkView* view, bool ai) {
  if (!view || !view->networked()) return RobotRole::editor;
  if (!view->is_mine()) return RobotRole::remote;
  return ai ? RobotRole::local_bot : RobotRole::local_human;
}

}  // namespace boxbots

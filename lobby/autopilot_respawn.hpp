#pragma once
// AutopilotRespawn (match scene): in an unattended run (the autopilot flies the player's robot),
// a destroyed player robot does not end the run. A few seconds after the end panel opens, the
// panel closes, its disconnect is called off and the match controller makes the player a new
// robot, as on joining the room. Does nothing when the autopilot is off.

#include "platform/core/core.hpp"

namespace bb {

class AutopilotRespawn : public Component {
  BB_COMPONENT(AutopilotRespawn)

 public:
  static constexpr float respawn_delay = 5.0f;  // seconds after the robot is gone

  static void describe(Describe<AutopilotRespawn>& d);

  // The new robot, by the match controller's own road.
  void respawn();

  void update() override;

 private:
  bool had_robot_ = false;
};

}  // namespace bb

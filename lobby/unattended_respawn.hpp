#pragma once
// UnattendedRespawn (match scene): in an unattended run (the autopilot or the synthetic input
// drives the player's robot), a destroyed player robot does not end the run. A few seconds after
// the end panel opens, the panel closes, its disconnect is called off and the match controller
// makes the player a new robot, as on joining the room. Does nothing in a player's game.

#include "platform/core/core.hpp"

namespace boxbots {

class UnattendedRespawn : public bb::Component {
  BB_COMPONENT(UnattendedRespawn)

 public:
  static constexpr float respawn_delay = 5.0f;  // seconds after the robot is gone

  static void describe(bb::Describe<UnattendedRespawn>& d);

  // The new robot, by the match controller's own road.
  void respawn();

  void update() override;

 private:
  bool had_robot_ = false;
};

}  // namespace boxbots

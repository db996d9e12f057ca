#pragma once
// The four kinds of robot that one Player_Control serves, told apart on each device by whether
// this device owns the robot's network view and by the robot's `ai` flag.
//
// A robot's kind never changes in its life: ownership is fixed when the room service makes the
// object (a leaving player's robots and bots are removed with it, never handed to another
// player, the master included), and `ai` is the template's. So the controller chooses it once,
// when the robot starts.

namespace bb {
class NetworkView;
}

namespace boxbots {

enum class RobotRole {
  local_human,  // owned here, not ai: driven from this device's controls
  local_bot,    // owned here, ai: driven by the bot driver
  remote,       // a networked robot owned by another device: only held in the arena here
  editor,       // not a networked object (the editor's robot): only held in the arena
};

// The kind of a robot whose root carries `view` (null when it has none).
RobotRole robot_role(const bb::NetworkView* view, bool ai);

}  // namespace boxbots

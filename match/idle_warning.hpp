#pragma once
// IdleWarning: tells the player, before the room's idle rule applies, that their robot has
// neither moved nor changed its aim since the last idle check: "Move or you will be returned to
// the lobby in N s", shown for the last `warn_before` seconds before the next check, and hidden as
// soon as the robot moves or aims elsewhere. It follows the local human robot that the HUD holds
// and counts the robot's checks from the frame the HUD got it (the robot starts its checks in
// that same frame, every `check_period` seconds).

#include <string>

#include "match/player_control.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class IdleWarning : public bb::Component {
  BB_COMPONENT(IdleWarning)

 public:
  static void describe(bb::Describe<IdleWarning>& d);

  bb::Ref<bb::SceneObject> txt_warning;  // shown only while warning; the Text is on it or under it
  float check_period = 30.0f;            // seconds between the robot's idle checks
  float warn_before = 10.0f;             // seconds of warning before a check

  // The warning as shown; empty while there is none.
  const std::string& warning() const { return shown_; }

  void update() override;

 private:
  bb::Ref<Player_Control> robot_;
  double checks_from_ = 0.0;  // game time the robot's idle checks were started
  std::string shown_;
};

}  // namespace boxbots

#pragma once
// IdleWarning: tells the player, before the room's idle rule applies, that their robot has
// neither moved nor changed its aim since the last idle check: "Move or you will be returned to
// the lobby in N s", shown for the last `warn_before` seconds before the next check, and hidden as
// soon as the robot moves or aims elsewhere. It follows the local human robot that the HUD holds
// and counts the robot's checks from the frame the HUD got it (the robot starts its checks in
// that same frame, every `check_period` seconds).
//
// When the connection ends or the room is left just after a check that found the robot idle (an
// idle master removes itself that way), it stores "returned_for_idle" = 1 for the lobby to say
// why the player is back (the lobby removes it once said).

#include <string>

#include "match/player_control.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/net/network_callbacks.hpp"

namespace boxbots {

class IdleWarning : public bb::Component, public bb::NetworkCallbacks {
  BB_COMPONENT(IdleWarning)

 public:
  static void describe(bb::Describe<IdleWarning>& d);

  bb::Ref<bb::SceneObject> txt_warning;  // shown only while warning; the Text is on it or under it
  float check_period = 30.0f;            // seconds between the robot's idle checks
  float warn_before = 10.0f;             // seconds of warning before a check

  // The warning as shown; empty while there is none.
  const std::string& warning() const { return shown_; }

  void update() override;
  void on_disconnected(bb::DisconnectCause cause) override;
  void on_left_room() override;

 private:
  bb::Ref<Player_Control> robot_;
  double checks_from_ = 0.0;  // game time the robot's idle checks were started
  std::string shown_;
  bool idle_before_check_ = false;        // the robot was idle in the last frame
  double last_to_next_ = 0.0;             // seconds to the next check, last frame
  double removal_expected_until_ = -1.0;  // game time; a removal up to then is the idle rule's

  void note_if_removed();
};

}  // namespace boxbots

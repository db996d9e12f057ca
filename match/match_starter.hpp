#pragma once
// MatchStarter: puts the local robot into the match scene on its own, so the arena can be played
// before the match controller (lobby, stored design) takes this over. It connects to the region
// `region` when the client is not connected yet, joins a random room or creates one for 15
// players, and once in the room creates "Player" through the room service at a random
// whole-number point in -60..59 and one networked part per child of the template robot `car1`,
// each carrying the robot's view id. Without a network client it does nothing.

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/net/network_callbacks.hpp"

namespace boxbots {

class MatchStarter : public bb::Component, public bb::NetworkCallbacks {
  BB_COMPONENT(MatchStarter)

 public:
  static void describe(bb::Describe<MatchStarter>& d);

  bb::Ref<bb::Transform> car1;   // the template robot: children named after part templates
  std::string region = "eu";
  std::string game_version = "1";

  void start() override;
  void on_joined_lobby() override;
  void on_join_random_failed(bb::JoinFailure failure) override;
  void on_joined_room() override;

 private:
  void create_robot();
  bool created_ = false;
};

}  // namespace boxbots

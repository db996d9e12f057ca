#pragma once
// MatchStarter: puts the local robot into the match scene on its own, so the arena can be played
// before the match controller (room join, stored design) takes this over. At start it creates
// "Player" through the room link at a random whole-number point in -60..59 and one networked
// part per child of the template robot `car1`, each carrying the robot's view id.

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class MatchStarter : public bb::Component {
  BB_COMPONENT(MatchStarter)

 public:
  static void describe(bb::Describe<MatchStarter>& d);

  bb::Ref<bb::Transform> car1;  // the template robot: children named after part templates

  void start() override;
};

}  // namespace boxbots

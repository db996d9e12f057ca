#pragma once
// Gun_Control: the gun behaviour on gun blocks. Off in the templates; the block switches it on
// when the network attaches it to a robot, so only attached guns fire.
//
// Every frame, on every device, the gun fires from its robot's streamed fire flag `player_atk`
// (at most one shot per frame, each on the first frame more than `reload` seconds after the one
// before) and then eases its turret towards the robot's aim angle `angel_move`. Shots are plain
// local objects: no message is sent per shot.
//
// The gun's object has the turret as its first child, and the turret's first child marks the
// muzzle where shots appear.

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class Player_Control;

class Gun_Control : public bb::Component {
  BB_COMPONENT(Gun_Control)

 public:
  static void describe(bb::Describe<Gun_Control>& d);

  float atk = 0.0f;        // damage each shot carries
  float reload = 0.5f;     // least seconds between two shots
  bb::TemplateRef Objamm;  // the projectile template

  void start() override;
  void update() override;

 private:
  void fire();
  void aim(float dt);

  double time = 0.0;               // engine clock after which the next shot may leave
  bb::Ref<Player_Control> player;  // the gun's robot, found when the gun starts
};

}  // namespace boxbots

#pragma once
// ScrJet: the exhaust of a jet block. Each physics step the exhaust plays while the robot's
// measured speed `dispSpeed` is above 1 unit per second and stops otherwise.

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace bb {
class ParticleSystem;
}

namespace boxbots {

class Player_Control;

class ScrJet : public bb::Component {
  BB_COMPONENT(ScrJet)

 public:
  static void describe(bb::Describe<ScrJet>& d);

  bb::Ref<bb::ParticleSystem> ps;  // the exhaust

  void start() override;
  void fixed_update() override;

 private:
  bb::Ref<Player_Control> player;  // the jet's robot, found when the jet starts
};

}  // namespace boxbots

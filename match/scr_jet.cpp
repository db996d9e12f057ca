/*
 * Looks up the owning robot once at start, then compares its speed with a threshold in each
 * physics step and switches the particle system to match.
 */
#include "match/scr_jet.hpp"

#include "match/player_control.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/particle_system.hpp"

namespace boxbots {

namespace {
constexpr float exhaust_speed = 1.0f;  // units per second the robot must exceed
}

BB_REGISTER_COMPONENT(ScrJet);

void ScrJet::describe(bb::Describe<ScrJet>& d) { d.field("ps", &ScrJet::ps); }

void ScrJet::start() { player.reset(object().get_component_in_parent<Player_Control>()); }

void ScrJet::fixed_update() {
  const Player_Control* robot = player.get();
  bb::ParticleSystem* exhaust = ps.get();
  if (!robot || !exhaust) return;
  if (robot->dispSpeed > exhaust_speed) {
    // Play and stop are called only when the state must change; a speed of exactly 1.0 counts as
    // too slow.
    if (!exhaust->is_playing()) exhaust->play();
  } else if (exhaust->is_playing()) {
    exhaust->stop();
  }
}

}  // namespace boxbots

#include "match/scr_box_i.hpp"

#include "match/arena_sound.hpp"
#include "match/player_control.hpp"
#include "match/scr_amm.hpp"
#include "platform/core/core.hpp"

namespace boxbots {

namespace {

// The robot that fired a projectile, while it lives.
Player_Control* shooter_of(const bb::SceneObject& projectile) {
  const auto* shot = projectile.get_component<ScrAmm>();
  const bb::SceneObject* shooter = shot ? shot->player_ref.get() : nullptr;
  return shooter ? shooter->get_component<Player_Control>() : nullptr;
}

}  // namespace

BB_REGISTER_COMPONENT(ScrBoxI);

void ScrBoxI::describe(bb::Describe<ScrBoxI>& d) {
  d.field("effBome", &ScrBoxI::effBome).method("Effect", &ScrBoxI::Effect);
}

void ScrBoxI::on_contact_begin(const bb::Contact& contact) {
  // Several blocks of one robot can begin touching in the same step: the first contact takes it.
  if (collected_) return;
  bb::SceneObject& other = contact.other_object;
  if (other.tag() == "Player") {
    credit(other.get_component<Player_Control>());
  } else if (other.tag() == "Amm") {
    credit(shooter_of(other));
  } else {
    return;
  }
  collected_ = true;
  play_in_arena("pickup", transform().position(), 0.6f);
  Effect();
  bb::destroy(object());
}

void ScrBoxI::credit(Player_Control* robot) {
  if (robot) robot->credit_item();
}

void ScrBoxI::Effect() { spawn_short_effect(effBome, transform().position()); }

}  // namespace boxbots

#pragma once
// ScrAmm: a projectile, a plain local object (tag "Amm", a trigger collider and a rigid body).
// Each device makes its own copy of every shot from the robots' streamed fire flags; the gun
// sets its shooter and damage, physics alone moves it. On start it moves under the scene's
// projectile holder (tag "AmmMap"); when it goes, at the end of its 2 s or on a hit on another
// robot's block, it leaves its end effect `effBome`.
//
// Shots fired by this device's own player take `own_color`, the player's colour (the gold of its
// robot's outline and minimap dot); every other robot's shots take `foreign_color`, so a player
// tells their own fire from incoming fire at a glance.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class ScrAmm : public bb::Component {
  BB_COMPONENT(ScrAmm)

 public:
  static void describe(bb::Describe<ScrAmm>& d);

  bb::Ref<bb::SceneObject> player_ref;              // root of the robot that fired; empty once it is gone
  float atk = 0.0f;                                 // damage, set by the gun
  float speed = 0.0f;                               // launch speed, units per second
  bb::TemplateRef effBome;                          // end effect, made where the projectile ends
  bb::Vec4 own_color{1.0f, 0.85f, 0.3f, 1.0f};      // look of shots fired by this device's player
  bb::Vec4 foreign_color{1.0f, 0.32f, 0.3f, 1.0f};  // look of shots not fired by this device's player

  // Set by the gun: whether this device's own player fired it.
  bool fired_by_local_player = false;
  // Gives the projectile its own-shot or incoming-shot look.
  void apply_look();

  // Makes the end effect at the projectile's place with a random turn; it goes after 1 s.
  void Effect();

  void start() override;
  void on_destroy() override;
  void on_application_quit() override { quit = true; }

 private:
  bool quit = false;
};

// Makes `effect` (when it loads) at `where`, turned at random about z; it goes after 1 s.
void spawn_short_effect(const bb::TemplateRef& effect, bb::Vec3 where);

}  // namespace boxbots

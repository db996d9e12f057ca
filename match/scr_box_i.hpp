#pragma once
// ScrBoxI: a loose arena item. The first contact with a robot (any of its blocks; the body object
// is the robot's root, tagged "Player") or with a projectile (tagged "Amm") collects it: the
// robot, or the robot that fired the projectile, gains one box point and one score point, the
// effect `effBome` plays where the item lay, and the item goes. The projectile flies on.
// Contacts with anything else leave the item in place.

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/physics/contact.hpp"

namespace boxbots {

class Player_Control;

class ScrBoxI : public bb::Component, public bb::ContactListener {
  BB_COMPONENT(ScrBoxI)

 public:
  static void describe(bb::Describe<ScrBoxI>& d);

  bb::TemplateRef effBome;  // effect spawned where the item is collected; lives 1 s

  // The pick-up effect at the item's position, turned at random.
  void Effect();
  void on_contact_begin(const bb::Contact& contact) override;

 private:
  static void credit(Player_Control* robot);
  bool collected_ = false;
};

}  // namespace boxbots

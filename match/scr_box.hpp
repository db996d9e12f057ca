#pragma once
// ScrBox: the part component every block of a robot carries, the core included.
//
// In the match a part is a networked object made on every device; it finds its robot through
// its creation data (the robot's view id), hangs under the robot's part container `box`, and on
// the owning device adds its speed and turning bonuses. The core of a player's robot runs the
// connectivity sweep ChackToHero on its owning device, which removes blocks no longer linked to
// the core through attachment sides. In the editor the same templates are plain local objects.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "design/robot_types.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/net/network_callbacks.hpp"

namespace boxbots {

class Player_Control;

class ScrBox : public bb::Component, public bb::NetworkObjectCallbacks {
  BB_COMPONENT(ScrBox)

 public:
  ScrBox();
  static void describe(bb::Describe<ScrBox>& d);

  // Configuration, from the part's template.
  std::int32_t point = 0;  // cost in the editor's build budget
  float hp = 0.0f;         // hit points
  float addSpeed = 0.0f;   // added to the robot's player_Addspeed
  float addRotate = 0.0f;  // added to the robot's player_Addrotate
  type_box typebox = type_box::box;
  bool ToHero = false;              // linked to the core; kept by the sweep
  bb::Ref<bb::SceneObject> player;  // root of the robot this block belongs to (its own, for a core)
  std::vector<type_dir> typedir;    // attachment sides, in the order the sweep tries them
  std::int32_t layerBox = 0;        // layer mask the sweep looks for neighbours on
  std::string title;                // the part's name as players read it ("Blaster"); may be empty

  // The connectivity sweep (on a player robot's core, owning device). Each cycle clears ToHero
  // under `box`, walks from the core side by side with a 0.01 s wait per step, removes what was
  // not reached (unless the robot rebuilds), then starts the next cycle.
  bb::Routine ChackToHero();
  // One step of the walk: marks this block linked when one of its sides covers `caller`, then
  // walks on through its own sides, depth first.
  void GetBox(bb::SceneObject& caller);
  // Debris of a destroyed block: "Eff_box" flung from its place, gone after 1 s.
  void Effect();
  // Attaches again to the robot named by the creation data, or lets go of it.
  void deBox();

  // World point one unit from the centre through side `s`, turned by the block's rotation.
  bb::Vec3 side_point(type_dir s) const;
  // The robot controller of `player`, or null.
  Player_Control* robot() const;

  // Whether this device owns the part; false for plain local parts (the editor's).
  bool is_mine() const;

  // Finds the robot by the view id in the creation data and hangs under its container.
  void on_network_instantiate() override;
  void start() override;
  void on_destroy() override;
  void on_application_quit() override { quit = true; }

 private:
  void attach_to(bb::SceneObject& robot_root);
  // The live robot root named by creation data element 0, or null.
  bb::SceneObject* robot_in_creation_data() const;

  std::array<bb::Vec3, 4> array_dir;
  bool quit = false;
  // The robot this block's bonuses were added to, so that only what was added is taken back.
  bb::Ref<Player_Control> bonus_robot;
};

// Destroys a networked object on every device (through the service, when this device owns it);
// one not made through the service goes here only.
void destroy_everywhere(bb::SceneObject& o);

}  // namespace boxbots

/*
 * Turns a robot's fire flag and aim angle into projectiles and turret rotation on this device.
 * Each update fires before it aims, so a shot leaves along the turret's rotation as it stood
 * before this frame's easing. start finds the robot that both steps read; without it neither does
 * anything.
 */
#include "match/gun_control.hpp"

#include <algorithm>

#include "match/arena_sound.hpp"
#include "match/player_control.hpp"
#include "match/scr_amm.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/physics/rigid_body.hpp"

namespace boxbots {

namespace {
constexpr float turret_ease = 7.0f;    // fraction of the remaining turn per second
constexpr float shot_lifetime = 2.0f;  // seconds
constexpr const char* layer_amm_kill = "amm_kill";

bb::Transform* first_child(bb::Transform& t) { return t.children().empty() ? nullptr : &t.child(0); }
}  // namespace

BB_REGISTER_COMPONENT(Gun_Control);

void Gun_Control::describe(bb::Describe<Gun_Control>& d) {
  d.field("atk", &Gun_Control::atk).field("reload", &Gun_Control::reload).field("Objamm", &Gun_Control::Objamm);
}

void Gun_Control::start() { player.reset(object().get_component_in_parent<Player_Control>()); }

void Gun_Control::update() {
  fire();
  aim(bb::delta_time());
}

void Gun_Control::fire() {
  Player_Control* robot = player.get();
  if (!robot || !robot->player_atk) return;
  const double now = bb::time().now;
  if (!(now > time)) return;
  bb::Transform* turret = first_child(transform());
  const bb::Template* shot_template = Objamm.get();
  if (!turret || !shot_template) return;
  // The reload is charged only once turret and template are found, so a gun lacking either tries
  // again next frame. A shot at 10.0 with reload 0.5 blocks firing up to and including 10.5.
  time = now + reload;

  bb::Transform* muzzle = first_child(*turret);
  const bb::Vec3 at = muzzle ? muzzle->position() : turret->position();
  bb::SceneObject& shot = bb::instantiate(*shot_template, at, turret->rotation());
  ScrAmm* amm = shot.get_component<ScrAmm>();
  if (amm) {
    amm->player_ref.reset(&robot->object());
    amm->atk = atk;
    amm->fired_by_local_player = robot->is_local_human();
    amm->apply_look();
  }
  if (auto* body = shot.get_component<bb::RigidBody>()) {
    // The shot was created with the turret's rotation, so its right axis is the way the turret
    // points. Without a ScrAmm there is no speed to read and the velocity is zero.
    const bb::Vec3 v = shot.transform().right() * (amm ? amm->speed : 0.0f);
    body->set_velocity({v.x, v.y});
  }
  // Shots of robots this device does not own move to a separate layer. A negative index means the
  // layer name is unknown, and the shot then keeps the layer it was created with.
  if (!robot->is_mine()) {
    const int layer = bb::layer_index(layer_amm_kill);
    if (layer >= 0) shot.set_layer(layer);
  }
  // The delayed destroy limits the life of shots that hit nothing.
  bb::destroy(shot, shot_lifetime);
  // Each gun template has its own report: "shot_gun1" for "gun1" and so on.
  play_in_arena("shot_" + object().name(), at, 0.6f);
}

void Gun_Control::aim(float dt) {
  const Player_Control* robot = player.get();
  bb::Transform* turret = first_child(transform());
  if (!robot || !turret) return;
  const bb::Quat target = bb::quat_from_z(static_cast<float>(robot->angel_move));
  // At 60 frames per second each frame covers 7 / 60, about 0.117, of the remaining turn. The cap
  // at 1 makes a frame longer than 1/7 s land on the target instead of passing it.
  turret->set_rotation(bb::nlerp(turret->rotation(), target, std::min(1.0f, turret_ease * dt)));
}

}  // namespace boxbots

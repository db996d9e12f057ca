/*
 * Runs a robot from set-up to its per-frame movement. start fixes the role that update switches
 * on, fills in the name and starts the named timers; update then drives the robot, if this device
 * does so, and holds it inside the arena. Both ways of driving leave their result in the
 * transform, player_atk and angel_move; the last two are streamed to other devices, and the idle
 * check compares position and aim. Hiding far parts and removing idle owners run on slow timers,
 * apart from the frame loop.
 */
#include "match/player_control.hpp"

#include <algorithm>
#include <cmath>

#include "design/robot_types.hpp"
#include "design/scene_names.hpp"
#include "design/settings_keys.hpp"
#include "match/follow_target.hpp"
#include "match/life_record.hpp"
#include "match/match_options.hpp"
#include "match/ui_player.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/input/input.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/net/state_stream.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/on_screen_joystick.hpp"

namespace boxbots {

namespace {

constexpr float idle_period = 30.0f;    // seconds between idle checks
constexpr float hide_period = 1.0f;     // seconds between far-robot checks
constexpr float hide_distance = 40.0f;  // units from the camera
// Compared with a squared distance, so the limit is 0.00001 units: a robot that moved less than
// that counts as still.
constexpr float idle_epsilon_sq = 1e-10f;

}  // namespace

BB_REGISTER_COMPONENT(Player_Control);

// The names given to invoke_repeating, invoke and start_routine have to match the method names
// registered here. addkill takes calls from any room member because die sends it from the victim's
// owner, who is usually not the shooter's owner.
void Player_Control::describe(bb::Describe<Player_Control>& d) {
  d.field("afk_position", &Player_Control::afk_position)
      .field("afk_angle", &Player_Control::afk_angle)
      .field("ai", &Player_Control::ai)
      .field("AIsensor", &Player_Control::AIsensor)
      .field("AI_move", &Player_Control::AI_move)
      .field("player_name", &Player_Control::player_name)
      .field("player_speed", &Player_Control::player_speed)
      .field("player_rotate", &Player_Control::player_rotate)
      .field("player_score", &Player_Control::player_score)
      .field("player_box", &Player_Control::player_box)
      .field("player_Addspeed", &Player_Control::player_Addspeed)
      .field("player_Addrotate", &Player_Control::player_Addrotate)
      .field("player_atk", &Player_Control::player_atk)
      .field("angel_move", &Player_Control::angel_move)
      .field("box", &Player_Control::box)
      .field("ui_canvas", &Player_Control::ui_canvas)
      .field("txt_name", &Player_Control::txt_name)
      .field("ping", &Player_Control::ping)
      .field("reBox", &Player_Control::reBox)
      .field("dispSpeed", &Player_Control::dispSpeed)
      .field("lastPosition", &Player_Control::lastPosition)
      .field("AG_move", &Player_Control::AG_move)
      .method("setafk", &Player_Control::setafk)
      .method("disrobot", &Player_Control::disrobot)
      .method("setScore", &Player_Control::setScore)
      .method("setScoreai", &Player_Control::setScoreai)
      .method("getSensor", &Player_Control::getSensor)
      .method("getMove", &Player_Control::getMove)
      .method("GetReBox", &Player_Control::GetReBox)
      .method("rerebox", &Player_Control::rerebox)
      .method("restoreRebuildCaption", &Player_Control::restoreRebuildCaption)
      .remote("addkill", &Player_Control::addkill, bb::RemoteSender::any_room_member)
      .remote("aiscore", &Player_Control::aiscore, bb::RemoteSender::owner);
}

bb::NetworkView* Player_Control::view() const { return object().get_component<bb::NetworkView>(); }

bool Player_Control::is_mine() const {
  const bb::NetworkView* v = view();
  return v && v->is_mine();
}

std::string Player_Control::shown_name() const { return ai ? player_name + " [BOT]" : player_name; }

RobotRole Player_Control::role() const { return role_ ? *role_ : robot_role(view(), ai); }

void Player_Control::add_part_bonus(float speed, float rotate) {
  player_Addspeed += speed;
  player_Addrotate += rotate;
}

// Must get the same values that add_part_bonus got for the part; any difference stays in the sums
// and changes speed and turning for the rest of the robot's life.
void Player_Control::take_part_bonus(float speed, float rotate) {
  player_Addspeed -= speed;
  player_Addrotate -= rotate;
}

void Player_Control::credit_item() {
  player_box += 1;
  player_score += 1;
  ++items_taken;
}

void Player_Control::count_cut_off(int blocks) { blocks_cut_off += blocks; }

void Player_Control::on_network_instantiate() {
  // Asks role() rather than role_, so the answer holds even if start has not run yet. A negative
  // layer index leaves the robot on the layer it has.
  if (role() != RobotRole::local_human) {
    const int layer = bb::layer_index(layer_box_kill);
    if (layer >= 0) object().set_layer(layer);
  }
}

// The order of the two calls is the layout of the stream, so devices sharing a room must agree on
// it.
void Player_Control::on_serialize_state(bb::StateStream& stream) {
  stream.serialize(player_atk);
  stream.serialize(angel_move);
}

void Player_Control::start() {
  // Comes first because the branches below compare role_ directly.
  role_ = robot_role(view(), ai);
  set_up_at_ = bb::time().now;
  invoke_repeating("setafk", idle_period, idle_period);

  const bb::NetworkView* v = view();
  if (bb::scene_name() == scene::editor && ui_canvas) {
    ui_canvas->object().set_active(false);
  } else if (ai) {
    const bb::ValueList none;
    const bb::ValueList& data = v ? v->creation_data() : none;
    // setScore creates bots with the nickname as their first creation value. The view's owner
    // would give the nickname of the player whose device made the bot.
    player_name = data.empty() ? std::string() : bb::to_text(data[0]);
    set_text(txt_name, shown_name());
  } else {
    const auto owner = v ? v->owner() : std::nullopt;
    player_name = owner ? owner->nickname : std::string();
    set_text(txt_name, player_name);
    invoke_repeating("disrobot", hide_period, hide_period);
  }

  if (role_ == RobotRole::local_bot) invoke_repeating("setScoreai", 3.0f, 5.0f);

  if (role_ == RobotRole::local_human) {
    if (UI_Player* hud = UI_Player::In()) hud->player.reset(this);
    if (FollowTarget* follower = FollowTarget::In()) {
      follower->target.reset(&transform());
      if (const bb::Template* make = bb::load_template("Make")) {
        // The overlay keeps its zero position relative to the follower, so it moves along with it.
        bb::SceneObject& overlay = bb::instantiate(*make, bb::Vec3{0.0f}, bb::identity_rotation());
        overlay.transform().set_parent(&follower->transform(), /*keep_world=*/false);
      }
    }
    invoke_repeating("setScore", 1.0f, 1.0f);
    // Reads the stored value before this life's kills step it.
    begin_life(bb::settings().get_int(settings_keys::pointmax));
    // Autopilot keeps the local human role and only borrows the bot's driving. Without these
    // timers AI_move would never change and the robot would circle one point.
    if (match_options().autopilot) start_bot_timers();
  } else if (role_ == RobotRole::local_bot) {
    start_bot_timers();
    build_bot_design();
  }
}

float Player_Control::time_alive() const {
  // From the owner's making of the robot, which every device in the room knows alike; a device
  // that joined later must not count from when it first saw the robot.
  const bb::NetworkView* v = view();
  const double start = v && v->networked() ? v->created_at() : set_up_at_;
  return static_cast<float>(bb::time().now - start);
}

void Player_Control::update() {
  const float dt = bb::delta_time();
  switch (role()) {
    case RobotRole::local_human: {
      // Taken before driving and compared after the clamp, so a robot pushing straight into the
      // arena edge counts as not moving and its jet falls silent.
      const bb::Vec3 before = transform().position();
      if (match_options().autopilot)
        drive_bot(dt);
      else
        drive_human(dt);
      clamp_to_arena();
      hum_jets(glm::length(transform().position() - before), dt);
      return;
    }
    case RobotRole::local_bot: drive_bot(dt); break;
    case RobotRole::remote:
    case RobotRole::editor: break;
  }
  clamp_to_arena();
}

void Player_Control::hum_jets(float moved, float dt) {
  // The share of full speed the robot made this frame: louder and higher the faster it goes.
  const float S = speed();
  // Guards the division below: with no speed or no elapsed time there is no full-speed distance to
  // compare with.
  if (S <= 0.0f || dt <= 0.0f) return;
  // With S = 10 and dt = 0.02 full speed covers 0.2 units; a move of 0.1 gives thrust 0.5, hence
  // volume 0.325 and pitch 1.0.
  const float thrust = std::clamp(moved / (S * dt), 0.0f, 1.0f);
  if (thrust < 0.05f) return;  // not steered this frame: the hum fades out
  bb::audio().loop("jet", object().id(), 0.15f + 0.35f * thrust, 0.7f + 0.6f * thrust);
}

void Player_Control::drive_human(float dt) {
  bb::Input& in = bb::input();
  if (in.action_down("rebuild")) GetReBox();
  const float v = in.axis("Vertical");
  const float h = in.axis("Horizontal");
  const float S = speed();
  const float R = turn_rate();
  bb::Transform& t = transform();
  const UI_Player* hud = UI_Player::In();

  // The joystick branch returns at its end, so the pointer code below cannot overwrite the aim set
  // by the "Atk" stick.
  if (hud && hud->mobile) {
    const bb::OnScreenJoystick* move = bb::find_joystick("Move");
    if (move && move->held()) {
      AG_move = std::atan2(move->vertical(), move->horizontal()) * bb::rad_to_deg;
      // Turns by a fraction of what remains: R = 3 and dt = 0.02 cover about 6% of the way to the
      // stick's heading in this frame.
      t.set_rotation(bb::nlerp(t.rotation(), bb::quat_from_z(AG_move), R * dt));
      const float p = move->push_distance();
      // Movement follows the robot's facing after the turn, not the stick, so it curves towards
      // the new heading. The check on S keeps part bonuses that sum below zero from driving it
      // backwards.
      if (p > 0.0f && S > 0.0f) {
        const bb::Vec3 from = t.position();
        t.set_position(bb::move_towards(from, from + t.right(), p * dt * S));
      }
    }
    const bb::OnScreenJoystick* atk = bb::find_joystick("Atk");
    if (atk && atk->held()) {
      player_atk = true;
      angel_move = whole_degrees(atk->vertical(), atk->horizontal());
    } else {
      // angel_move keeps the last aim when the stick is released, so letting go does not count as
      // aiming elsewhere in the idle check.
      player_atk = false;
    }
    return;
  }

  // Negative input is ignored: there is no reverse. The target lies one unit ahead, which also
  // caps the step of a long frame at one unit.
  if (v > 0.0f && S > 0.0f) {
    const bb::Vec3 from = t.position();
    t.set_position(bb::move_towards(from, from + t.right(), v * dt * S));
  }
  const float heading = t.euler_angles().z;
  // The target is set anew each frame, up to 90 degrees from the current heading, so holding the
  // key turns steadily. With h = 1, R = 2 and dt = 0.02 the robot turns about 3.3 degrees
  // clockwise; with h = 0 the target is the heading itself.
  t.set_rotation(bb::nlerp(t.rotation(), bb::quat_from_z(heading - 90.0f * h), R * dt));
  player_atk = in.button("Fire1");
  if (const bb::Camera* camera = bb::Camera::main()) {
    const bb::Vec2 screen = in.pointer_screen_point();
    const bb::Vec3 under_pointer = camera->screen_point_to_ray({screen.x, screen.y, 0.0f}).origin;
    const bb::Vec3 d = under_pointer - t.position();
    angel_move = whole_degrees(d.y, d.x);
  }
}

// Both bounds are inclusive, so a robot pushed outwards ends exactly on the boundary, which is
// what drive_bot's edge test with >= relies on.
void Player_Control::clamp_to_arena() {
  bb::Transform& t = transform();
  const bb::Vec3 p = t.position();
  const bb::Vec3 held{std::clamp(p.x, -arena_half_size, arena_half_size),
                      std::clamp(p.y, -arena_half_size, arena_half_size), p.z};
  if (held != p) t.set_position(held);
}

// Runs after update has turned the robot, and undoes that turn for the label so that the name
// stays level.
void Player_Control::late_update() {
  if (bb::Transform* canvas = ui_canvas.get()) canvas->set_rotation(bb::identity_rotation());
}

bool Player_Control::idle_since_check() const {
  const bb::Vec3 d = transform().position() - afk_position;
  return glm::dot(d, d) < idle_epsilon_sq && angel_move == afk_angle;
}

// Compares two moments 30 s apart, not the time between: a robot back on the same spot with the
// same aim counts as idle. One that stops at 10 s is remembered at 30 s and removed at 60 s.
void Player_Control::setafk() {
  if (idle_since_check()) {
    remove_idle_owner();
    return;
  }
  afk_position = transform().position();
  afk_angle = angel_move;
}

void Player_Control::remove_idle_owner() {
  bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  const bb::NetworkView* v = view();
  // The timer runs on each device's copy of the robot, but only the master acts on it, so one idle
  // owner is not closed by several devices.
  if (!net || !v || !v->networked() || !net->is_master()) return;
  // The service closes only other players' connections; an idle master leaves by itself, which
  // is what the others see of a closed connection.
  if (v->is_mine())
    net->disconnect();
  else
    net->close_connection(v->owner_actor());
}

void Player_Control::disrobot() {
  const bb::Vec3 p = transform().position();
  if (FollowTarget* camera = FollowTarget::In())
    if (bb::Transform* container = box.get()) {
      // Hides the part container, not the robot's root, so the core and this timer carry on and
      // the parts can come back within 40 units.
      const bool near = glm::distance(camera->transform().position(), p) <= hide_distance;
      if (container->object().active_self() != near) container->object().set_active(near);
    }
  const float dt = bb::time().frame_delta;
  if (dt > 0.0f) dispSpeed = glm::length(p - lastPosition) / dt;
  lastPosition = p;
}

// Score, kills and the rebuild: player_control_combat.cpp; the bot driver: player_control_bot.cpp.

}  // namespace boxbots

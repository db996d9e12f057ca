// The bot driver of Player_Control: a local bot's design, target sensing, waypoints and driving.
// All of it runs only on the device that owns the bot.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "design/robot_types.hpp"
#include "match/player_control.hpp"
#include "match/robot_assembly.hpp"
#include "platform/core/core.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/physics/range_sensor.hpp"

namespace boxbots {

namespace {

constexpr int bot_designs = 18;            // "Car/car1" .. "Car/car18"
constexpr float waypoint_reached = 10.0f;  // units: nearer than this, a new waypoint is chosen
constexpr int waypoint_low = -60;          // waypoints are whole points in [low, high)
constexpr int waypoint_high = 60;
constexpr float bot_turn_factor = 0.05f;  // bots turn twenty times more slowly than players
// A fresh player's robot is left alone for this long: bots do not fire at it yet.
constexpr float spawn_grace = 5.0f;  // seconds
// A bot held on the arena boundary this long turns at a player's rate until it is off it, so
// that it does not scrape along the edge for half a minute.
constexpr float edge_patience = 1.0f;  // seconds

bool on_arena_edge(bb::Vec3 p) { return std::abs(p.x) >= arena_half_size || std::abs(p.y) >= arena_half_size; }

// Whether the sensor's find may be fired at: not a human robot that has only just arrived.
bool fair_target(const bb::SceneObject& target) {
  const auto* other = target.get_component<Player_Control>();
  return !other || other->ai || other->time_alive() >= spawn_grace;
}

}  // namespace

void Player_Control::build_bot_design() {
  std::optional<RobotAssembly> assembly = RobotAssembly::networked(*this);
  if (!assembly) return;
  const int n = bb::random().range(1, bot_designs + 1);
  design = bb::str("Car/car", n);
  const bb::Template* layout_template = bb::load_template(design);
  if (!layout_template) return;
  // The template robot is read, not kept: its children only name and place the parts. Made at
  // no turn, so that each child's rotation is its turn on the bot.
  bb::SceneObject& layout = bb::instantiate(*layout_template, bb::Vec3{0.0f}, bb::identity_rotation());
  assembly->make_all(placed_blocks(layout.transform()), "Bot design");
  bb::destroy(layout);
}

void Player_Control::start_bot_timers() {
  invoke_repeating("getSensor", 2.0f, 1.0f);
  invoke_repeating("getMove", 2.0f, 10.0f);
}

void Player_Control::getMove() {
  AI_move = bb::Vec3(static_cast<float>(bb::random().range(waypoint_low, waypoint_high)),
                     static_cast<float>(bb::random().range(waypoint_low, waypoint_high)), 0.0f);
}

void Player_Control::getSensor() {
  const bb::Vec3 p = transform().position();
  if (glm::distance(bb::Vec2(AI_move), bb::Vec2(p)) < waypoint_reached) getMove();
  bb::RangeSensor* sensor = AIsensor ? AIsensor->get_component<bb::RangeSensor>() : nullptr;
  const bb::SceneObject* target = sensor && sensor->detect() ? sensor->nearest_object() : nullptr;
  if (!target || !fair_target(*target)) {
    player_atk = false;
    return;
  }
  const bb::Vec3 d = target->transform().position() - p;
  player_atk = true;
  angel_move = whole_degrees(d.y, d.x);
}

void Player_Control::drive_bot(float dt) {
  bb::Transform& t = transform();
  const bb::Vec3 from = t.position();
  on_edge_for_ = on_arena_edge(from) ? on_edge_for_ + dt : 0.0f;
  // Along the facing by dt x S (backwards when S < 0), never more than a unit in a frame.
  const float step = std::clamp(dt * speed(), -1.0f, 1.0f);
  t.set_position(bb::move_towards(from, from + t.right(), step));

  const bb::Vec3 d = AI_move - t.position();
  const auto heading = static_cast<float>(whole_degrees(d.y, d.x));
  const float factor = on_edge_for_ > edge_patience ? 1.0f : bot_turn_factor;
  t.set_rotation(bb::nlerp(t.rotation(), bb::quat_from_z(heading), dt * turn_rate() * factor));
}

}  // namespace boxbots

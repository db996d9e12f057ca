#pragma once
// Player_Control: the robot controller on every robot's root, shared by players' robots, bots
// and the editor's robot. Which of the four kinds of robot it is here (robot_role.hpp) is chosen
// once, when it starts, and decides what it does from then on:
//   local human robot  driven from keys/controller/pointer or joysticks; score, bots, rebuild
//   local bot          driven by the bot driver (player_control_bot.cpp)
//   remote robot       only held in the arena; its parts hide beyond 40 units
//   editor robot       only held in the arena
// Every robot is held in the arena square -75..75 and checked for idleness every 30 s.
//
// Its fields are the template's configuration and what the HUD, the scoreboard and the guns
// read; other components change the robot only through its methods (part bonuses, items, kill
// credit). The by-name methods are called by timers, buttons and remote calls.
//
// Speeds: S = player_speed + player_Addspeed (units per second), R = player_rotate +
// player_Addrotate (fraction of the remaining turn per second). Angles in degrees,
// counter-clockwise from +x.

#include <cstdint>
#include <optional>
#include <string>

#include "match/robot_role.hpp"
#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/physics/contact.hpp"

namespace bb {
class NetworkView;
}

namespace boxbots {

namespace design {
struct StoredBlock;
}

class ScrAmm;
class ScrBox;

class Player_Control : public bb::Component, public bb::NetworkObjectCallbacks, public bb::ContactListener {
  BB_COMPONENT(Player_Control)

 public:
  static void describe(bb::Describe<Player_Control>& d);

  bb::Vec3 afk_position{0.0f};        // position remembered by the idle check
  std::int32_t afk_angle = 0;         // angel_move remembered by the idle check
  bool ai = false;                    // bots
  bb::Ref<bb::SceneObject> AIsensor;  // the bot's range sensor
  bb::Vec3 AI_move{0.0f};             // the bot's waypoint
  std::string player_name;            // the nickname; the label shows shown_name()
  float player_speed = 0.0f;          // base speed, units per second
  float player_rotate = 0.0f;         // base turning rate
  std::int32_t player_score = 0;
  std::int32_t player_box = 0;        // box points
  float player_Addspeed = 0.0f;       // sum of the attached parts' speed bonuses
  float player_Addrotate = 0.0f;      // sum of the attached parts' turning bonuses
  bool player_atk = false;            // fire flag; streamed
  std::int32_t angel_move = 0;        // aim angle, whole degrees; streamed
  bb::Ref<bb::Transform> box;         // part container: every part but the core hangs here
  bb::Ref<bb::Transform> ui_canvas;   // label canvas; may be absent
  bb::Ref<bb::SceneObject> txt_name;  // label text
  std::int32_t ping = 0;              // milliseconds
  bool reBox = false;                 // a rebuild runs
  float dispSpeed = 0.0f;             // displacement speed, measured once per second
  bb::Vec3 lastPosition{0.0f};
  float AG_move = 0.0f;  // heading the "Move" joystick asks for, degrees

  // The name as players read it on the label and the scoreboard: a bot's is marked as a bot
  // (bots take the same kind of nickname as a new player).
  std::string shown_name() const;

  float speed() const { return player_speed + player_Addspeed; }
  float turn_rate() const { return player_rotate + player_Addrotate; }
  // What this robot is on this device: chosen when it starts; before that, what its network view
  // and `ai` make it.
  RobotRole role() const;
  bool is_local_human() const { return role() == RobotRole::local_human; }
  bool is_local_bot() const { return role() == RobotRole::local_bot; }

  // A part's speed and turning bonuses, added to the sums when the part joins the robot on its
  // owning device and taken back when it goes.
  void add_part_bonus(float speed, float rotate);
  void take_part_bonus(float speed, float rotate);
  // An arena item this robot collected, by touch or shot: 1 box point and 1 score.
  void credit_item();
  // Blocks of this robot that the connectivity sweep removed.
  void count_cut_off(int blocks);
  // Seconds since the robot was made by its owner, the same on every device in the room (for a
  // robot not made through the room service: since set-up here).
  float time_alive() const;
  // Neither moved nor aimed elsewhere since the last idle check (what that check removes for).
  bool idle_since_check() const;

  // Timers, by name.
  void setafk();    // idle check
  void disrobot();  // far-robot hiding and speed measurement
  void setScore();  // score, ping and bot creation (local human robot)
  void setScoreai();
  void getSensor();
  void getMove();
  // Starts a rebuild of the robot's layout (key F, the HUD's rebuild button): 20 box points (they
  // may go below zero), the button hidden for 60 s, then `rerebox`. The layout is the stored
  // design, or, with none stored, the default layout the match built the robot from. With no
  // block of it missing, the button says so for a moment instead, and nothing is charged.
  void GetReBox();
  // Rebuilds the layout's missing parts, one entry every 0.5 s (the stored design is read again
  // before each entry).
  bb::Routine rerebox();
  // Timer: the rebuild button's caption is its own again after "nothing to rebuild".
  void restoreRebuildCaption();
  // Blocks of the layout a rebuild would make now: buildable entries not attached.
  int missing_parts() const;

  // Remote calls. `addkill` runs on every device's copy of the shooter's robot after its shot
  // destroyed a core. It credits the kill (credit_kill) only once the KillLedger pairs it with
  // the destruction of a robot that the call's sender owns; called directly, outside a remote
  // call, it credits at once. `aiscore` carries a bot's score from its owner to every device.
  void addkill();
  void aiscore(std::int32_t score);
  // A kill of the robot named `victim` by this one: the kill notice on every device; the local
  // human robot gains 10 score and 10 box points and steps the stored counters "exp" and
  // "pointmax"; a local bot gains 10 score; a remote robot gains nothing here.
  void credit_kill(const std::string& victim);

  // Projectile hits on any of the robot's colliders (the root's body reports them all): damage
  // on every device, destruction only by the owning device.
  void on_contact_begin(const bb::Contact& contact) override;

  // What the owning device saw of the fight, for the end panel.
  std::int32_t blocks_shot_off = 0;  // own blocks destroyed by hits (owning device)
  std::int32_t blocks_cut_off = 0;   // own blocks lost to the connectivity sweep (owning device)
  std::int32_t kills = 0;            // robots this one destroyed (owning device; bots too)
  std::int32_t items_taken = 0;      // arena items this one collected, by touch or shot
  // The layout this robot was built from: a bot's design ("Car/car7"), set by its owner; empty
  // for players' robots.
  std::string design;
  // A local human robot that the match built from the scene's default layout (no design stored):
  // that template robot, which its rebuild then works from. Empty otherwise.
  bb::Ref<bb::Transform> default_layout;

  // The robot root's network view (null on a root without one).
  bb::NetworkView* view() const;
  // Whether this device owns the robot; false for objects not made through the room service.
  bool is_mine() const;

  // Robots not driven from this device, and bots, go to "box_kill".
  void on_network_instantiate() override;
  // player_atk, then angel_move.
  void on_serialize_state(bb::StateStream& stream) override;
  // The robot was destroyed in the room (by its owner, or as its owner left): the KillLedger
  // learns of it.
  void on_network_destroy() override;
  void start() override;
  void update() override;
  void late_update() override;
  void on_destroy() override;

 private:
  void drive_human(float dt);
  // Steers the local robot's jet loop from the distance it moved this frame (units).
  void hum_jets(float moved, float dt);
  // The bot driver (player_control_bot.cpp): builds one of the bot designs as networked parts,
  // starts the sensing (each second) and waypoint (each 10 s) timers, the first after 2 s, and
  // drives towards the waypoint every frame.
  void build_bot_design();
  void start_bot_timers();
  void drive_bot(float dt);
  void clamp_to_arena();
  void remove_idle_owner();
  void take_hit(ScrBox& part, ScrAmm& shot, bb::SceneObject& shooter);
  // The core is destroyed: kill credit (when `credit`), the end panel, and every part goes.
  void die(bb::SceneObject& shooter, bool credit);
  std::string end_summary(const bb::SceneObject& shooter) const;
  // The rebuild's layout: entry count and entries (see GetReBox).
  int layout_count() const;
  design::StoredBlock layout_entry(int index) const;
  bool has_part_named(const std::string& name) const;
  void say_nothing_to_rebuild(bb::SceneObject& button);

  bb::Ref<bb::SceneObject> rebuild_caption_;  // the caption showing "nothing to rebuild"
  std::string rebuild_caption_text_;          // its own text, to put back

  std::optional<RobotRole> role_;  // chosen at set-up
  double set_up_at_ = 0.0;         // engine clock at set-up
  float on_edge_for_ = 0.0f;       // seconds a bot has been held on the arena boundary
};

}  // namespace boxbots

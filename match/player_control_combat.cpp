// Player_Control's combat and progress: projectile hits, death and kill credit, the published
// score and ping, bot creation while the arena is short of robots, bots' shared scores, and the
// rebuild of the stored design.

#include <optional>
#include <string>
#include <vector>

#include "design/design_record.hpp"
#include "match/arena_sound.hpp"
#include "match/hit_flash.hpp"
#include "match/hit_marker.hpp"
#include "match/kill_ledger.hpp"
#include "match/life_record.hpp"
#include "match/player_control.hpp"
#include "match/robot_assembly.hpp"
#include "match/scr_amm.hpp"
#include "match/scr_box.hpp"
#include "match/stored_counters.hpp"
#include "match/threat_indicator.hpp"
#include "match/ui_player.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/physics/collider.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

namespace {

constexpr std::int32_t kill_reward = 10;      // score and box points per kill
constexpr std::int32_t rebuild_cost = 20;     // box points
constexpr float rebuild_button_back = 60.0f;  // seconds
constexpr float rebuild_step = 0.5f;          // seconds per stored entry
constexpr float end_panel_delay = 2.0f;       // seconds after the core is destroyed
constexpr std::size_t bots_below = 10;        // a bot is made while fewer robots are present
constexpr const char* nothing_to_rebuild = "NOTHING TO REBUILD";
constexpr float nothing_to_rebuild_for = 2.0f;  // seconds the rebuild button says so

// Takes player_name rather than shown_name(), so a bot appears in notices and on the end panel
// without its [BOT] mark.
std::string name_of(const bb::SceneObject& robot) {
  const auto* pc = robot.get_component<Player_Control>();
  return pc && !pc->player_name.empty() ? pc->player_name : std::string("a robot");
}

}  // namespace

void Player_Control::on_contact_begin(const bb::Contact& contact) {
  bb::SceneObject& incoming = contact.other.object();
  // One shot may touch several colliders in the same step. take_hit destroys it after the first,
  // and this check keeps the later contacts from doing damage again.
  if (!incoming.compare_tag("Amm") || incoming.destroy_pending()) return;
  ScrAmm* shot = incoming.get_component_in_parent<ScrAmm>();
  bb::SceneObject* shooter = shot ? shot->player_ref.get() : nullptr;
  // A robot's own shots pass through it; so do shots whose robot is gone.
  if (!shooter || shooter == &object()) return;
  ScrBox* part = contact.own.object().get_component<ScrBox>();
  // A part already being destroyed does not use up the shot, which flies on.
  if (!part || part->object().destroy_pending()) return;
  take_hit(*part, *shot, *shooter);
}

void Player_Control::take_hit(ScrBox& part, ScrAmm& shot, bb::SceneObject& shooter) {
  const float before = part.hp;
  // Each device lowers its own copy of hp, but only the owner goes on to destroy the part, so
  // elsewhere a part can stand at zero or below until the owner's destruction arrives.
  part.hp -= shot.atk;
  HitFlash::struck(part, before);
  play_in_arena("hit", part.transform().position(), 0.7f);
  // What each player is told of the fight: where fire on their robot comes from, and that their
  // own shot landed.
  if (is_local_human())
    if (ThreatIndicator* threats = ThreatIndicator::In()) threats->struck_by(shooter);
  if (const auto* by = shooter.get_component<Player_Control>(); by && by->is_local_human())
    if (HitMarker* marks = HitMarker::In()) marks->landed(part.transform().position(), part.hp <= 0.0f);

  if (part.hp <= 0.0f && is_mine()) {
    // The core is the hero block sitting on the robot's root itself. die has to run before the
    // root is destroyed below, as it still needs the part container and the end panel's figures.
    if (part.typebox == type_box::hero && &part.object() == &object()) {
      die(shooter, /*credit=*/static_cast<bool>(part.player));
    } else {
      ++blocks_shot_off;
    }
    if (!part.object().destroy_pending()) destroy_everywhere(part.object());
  }
  // Last, because the damage is read from the shot above. It is destroyed on each device locally,
  // unlike the part, which goes through destroy_everywhere.
  bb::destroy(shot.object());
}

void Player_Control::die(bb::SceneObject& shooter, bool credit) {
  // The call goes through the shooter's view, so it runs on the copies of the shooter's robot, not
  // of this one. A shooter that is itself being destroyed gets no credit.
  if (auto* shooter_view = shooter.get_component<bb::NetworkView>();
      credit && shooter_view && shooter_view->networked() && !shooter.destroy_pending())
    shooter_view->rpc("addkill");
  if (!ai)
    if (UI_Player* hud = UI_Player::In()) {
      // Must be built before the loop below: end_summary skips parts pending destruction and would
      // count none left.
      hud->end_text = end_summary(shooter);
      hud->invoke("getEnd", end_panel_delay);
    }
  if (bb::Transform* container = box.get())
    for (bb::Transform* child : std::vector<bb::Transform*>(container->children()))
      if (!child->object().destroy_pending()) destroy_everywhere(child->object());
}

std::string Player_Control::end_summary(const bb::SceneObject& shooter) const {
  std::int32_t remaining = 0;
  if (const bb::Transform* container = box.get())
    for (const bb::Transform* child : container->children())
      if (child->object().get_component<ScrBox>() && !child->object().destroy_pending()) ++remaining;
  // Comes before the lines are composed, since they are made from the life record.
  record_life(*this);
  const LifeRecord& life = life_record();
  return bb::str("Destroyed by ", name_of(shooter), "\n", life_line(life), "\n", blocks_line(life),
                 " · lost with the core ", remaining);
}

void Player_Control::addkill() {
  const bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  const std::optional<std::int32_t> sender = net ? net->remote_call_sender() : std::nullopt;
  if (!sender) return credit_kill("a robot");
  // die sends this call from the victim's owner, and on_network_destroy reports the victim under
  // its owner's actor number, so the sender is what ties the claim to the destroyed robot.
  KillLedger::here().claim(*sender, *this);
}

void Player_Control::on_network_destroy() {
  if (const bb::NetworkView* v = view(); v && v->networked())
    KillLedger::here().robot_destroyed(v->owner_actor(), *this);
}

void Player_Control::credit_kill(const std::string& victim) {
  if (UI_Player* hud = UI_Player::In()) hud->show_notice(name_of(object()) + " destroyed " + victim);
  // Past this point only the owner's figures change. Other devices get a player's score through
  // the "score" property and a bot's through aiscore.
  if (!is_mine()) return;
  ++kills;
  player_score += kill_reward;
  if (ai) return;
  player_box += kill_reward;
  count_kill();
}

// Replaces the score instead of adding to it, so a missed call is made good by the next one 5 s
// later.
void Player_Control::aiscore(std::int32_t score) { player_score = score; }

void Player_Control::setScore() {
  bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  if (!net) return;
  net->set_property("score", player_score);
  ping = net->ping_ms();
  if (UI_Player* hud = UI_Player::In()) set_text(hud->txt_ping, "ping:" + std::to_string(ping));
  if (ai) return;
  std::size_t robots = 0;
  for (const bb::SceneObject* o : bb::find_all_with_tag("Player"))
    if (!o->destroy_pending()) ++robots;
  // At most one bot is made per call: with 7 robots present, this device alone would need three
  // calls, one second apart, to reach 10.
  if (robots >= bots_below) return;
  bb::Random& r = bb::random();
  // The upper bound is excluded, so bots appear on whole points from -60 to 59, clear of the arena
  // edge at 75.
  const bb::Vec3 at{static_cast<float>(r.range(-60, 60)), static_cast<float>(r.range(-60, 60)), 0.0f};
  const std::string nickname = "vobu" + std::to_string(r.range(100, 1000));
  net->instantiate("AI01", at, bb::identity_rotation(), 0, {nickname});
}

void Player_Control::setScoreai() {
  // A bot on its way out (its device has just left the room) has nobody left to tell.
  const bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  if (bb::NetworkView* v = view(); v && net && net->in_room() && !object().destroy_pending())
    v->rpc("aiscore", {player_score});
}

void Player_Control::GetReBox() {
  UI_Player* hud = UI_Player::In();
  bb::SceneObject* button = hud ? hud->obj_Rebox.get() : nullptr;
  // The hidden button doubles as the cool-down and also blocks the key that drive_human reads.
  // reBox is needed besides it: at 0.5 s per entry, a layout of more than 120 entries outlasts the
  // button's 60 s.
  if (reBox || !button || !button->active_in_hierarchy()) return;
  // Nothing would be made: the box points and the button's minute are not taken for it.
  if (missing_parts() == 0) {
    say_nothing_to_rebuild(*button);
    return;
  }
  button->set_active(false);
  hud->invoke("delayReBox", rebuild_button_back);
  // Set before the routine starts and cleared by rerebox on both of its ways out; if it stayed
  // set, no further rebuild could begin.
  reBox = true;
  player_box -= rebuild_cost;
  start_routine("rerebox");
}

// A stored design takes precedence over the default layout. With neither, the count is 0 and there
// is nothing to rebuild.
int Player_Control::layout_count() const {
  if (design::has_design()) return design::readable_count();
  return default_layout ? static_cast<int>(design::blocks_of(*default_layout).size()) : 0;
}

design::StoredBlock Player_Control::layout_entry(int index) const {
  if (design::has_design() || !default_layout) return design::read_entry(index);
  const std::vector<design::StoredBlock> blocks = design::blocks_of(*default_layout);
  // An index past the end gives an empty block instead of reading outside the list; index must not
  // be negative.
  return index < static_cast<int>(blocks.size()) ? blocks[static_cast<std::size_t>(index)] : design::StoredBlock{};
}

// A part pending destruction counts as gone, so a block shot off a moment ago can already be
// rebuilt.
bool Player_Control::has_part_named(const std::string& name) const {
  if (const bb::Transform* container = box.get())
    for (const bb::Transform* child : container->children())
      if (child->object().name() == name && !child->object().destroy_pending()) return true;
  return false;
}

int Player_Control::missing_parts() const {
  int missing = 0;
  for (int i = 0; i < layout_count(); ++i) {
    const design::StoredBlock entry = layout_entry(i);
    // The index is part of the name, so two blocks of the same kind in a layout are told apart.
    // Entries that cannot be built are left out, so they alone never cause a charge.
    if (!has_part_named(indexed_part_name(entry.name, i)) && design::buildable_part(entry)) ++missing;
  }
  return missing;
}

void Player_Control::say_nothing_to_rebuild(bb::SceneObject& button) {
  const std::vector<bb::Text*> captions = button.get_components_in_children<bb::Text>();
  if (captions.empty()) return;
  // The caption's own text is saved only on the first press. A second press within the 2 s would
  // otherwise save the notice itself and put that back for good.
  if (!rebuild_caption_) {
    rebuild_caption_.reset(&captions.front()->object());
    rebuild_caption_text_ = captions.front()->text;
  }
  captions.front()->text = nothing_to_rebuild;
  // Restarts the wait: after presses at 0 s and 1.5 s the caption returns at 3.5 s, not at 2 s.
  cancel_invoke("restoreRebuildCaption");
  invoke("restoreRebuildCaption", nothing_to_rebuild_for);
}

void Player_Control::restoreRebuildCaption() {
  if (bb::SceneObject* caption = rebuild_caption_.get())
    if (auto* text = caption->get_component<bb::Text>()) text->text = rebuild_caption_text_;
  // Cleared even if the caption object is gone, so the next notice saves its text afresh.
  rebuild_caption_.reset();
}

// The caption is on the HUD's button and can outlive the robot, so it is put back now and not left
// to the pending timer. With no notice showing this changes nothing.
void Player_Control::on_destroy() { restoreRebuildCaption(); }

bb::Routine Player_Control::rerebox() {
  bb::log_info("rerebox");
  if (layout_count() < 1) {
    reBox = false;
    co_return;
  }
  // Count and entry are read again on each pass, because the layout may change during the waits.
  for (int i = 0; i < layout_count(); ++i) {
    const design::StoredBlock entry = layout_entry(i);
    const std::string part_name = indexed_part_name(entry.name, i);
    if (has_part_named(part_name)) {
      bb::log_info(part_name);
    } else if (const bb::Template* part = design::checked_part(entry); !part) {
      // skipped, with its log line
    } else if (std::optional<RobotAssembly> assembly = RobotAssembly::networked(*this)) {
      assembly->name_by_index().mark_linked().make(*part, LayoutBlock::from(entry));
    }
    // Waits after entries that are present or skipped too, so the time depends on the layout's
    // size: 12 entries take 6 s even if a single part is missing.
    co_await bb::wait_seconds(rebuild_step);
  }
  reBox = false;
}

}  // namespace boxbots

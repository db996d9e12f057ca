/*
 * Pairs waiting kill calls with waiting robot losses, both queued by actor number. Whichever of
 * claim() and robot_destroyed() comes second takes the other's entry out of its queue and gives
 * the credit; the one that comes first leaves an entry stamped with the game time. Both drop
 * expired entries before they search, so a stale one never pairs. No timer runs: an expired call
 * is counted as refused only when one of these methods or refused() is next called.
 */
#include "match/kill_ledger.hpp"

#include <algorithm>

#include "match/player_control.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(KillLedger);

KillLedger& KillLedger::here() {
  if (KillLedger* ledger = bb::find_one<KillLedger>()) return *ledger;
  return bb::create_object("KillLedger").add_component<KillLedger>();
}

void KillLedger::awake() { bb::provide(*this); }

void KillLedger::on_destroy() { bb::withdraw(*this); }

void KillLedger::claim(std::int32_t sender, Player_Control& shooter) {
  forget_older_than_window();
  const auto loss = std::find_if(losses_.begin(), losses_.end(), [&](const Loss& l) { return l.owner == sender; });
  if (loss != losses_.end()) {
    // Copied first, because the erase destroys the entry that holds the name.
    const std::string robot_name = loss->robot_name;
    losses_.erase(loss);
    shooter.credit_kill(robot_name);
    return;
  }
  const Claim claim{sender, bb::Ref<Player_Control>(&shooter), bb::time().now};
  const auto waiting = std::count_if(claims_.begin(), claims_.end(),
                                     [&](const Claim& c) { return c.sender == sender; });
  // Only this sender's calls count: with 8 waiting, the ninth is refused at once.
  if (static_cast<std::size_t>(waiting) >= max_waiting) return refuse(claim, "too many of that player's calls wait");
  claims_.push_back(claim);
}

void KillLedger::robot_destroyed(std::int32_t owner, const Player_Control& robot) {
  forget_older_than_window();
  const auto claim = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) { return c.sender == owner; });
  const std::string robot_name = robot.player_name.empty() ? std::string("a robot") : robot.player_name;
  if (claim == claims_.end()) {
    const auto same_owner = [&](const Loss& l) { return l.owner == owner; };
    // A ninth loss pushes out this owner's oldest, the one nearest to expiry.
    if (static_cast<std::size_t>(std::count_if(losses_.begin(), losses_.end(), same_owner)) >= max_waiting)
      losses_.erase(std::find_if(losses_.begin(), losses_.end(), same_owner));
    losses_.push_back(Loss{owner, robot_name, bb::time().now});
    return;
  }
  const bb::Ref<Player_Control> shooter = claim->shooter;
  claims_.erase(claim);
  // The shooter may have gone while the call waited; the loss is used up all the same.
  if (Player_Control* credited = shooter.get(); credited && !credited->object().destroy_pending())
    credited->credit_kill(robot_name);
}

std::uint64_t KillLedger::refused() {
  forget_older_than_window();
  return refused_;
}

void KillLedger::forget_older_than_window() {
  const double now = bb::time().now;
  // Entries are appended in time order, so the loop can stop at the first one young enough. An age
  // of exactly 1.0 s still pairs.
  while (!claims_.empty() && now - claims_.front().at > window) {
    refuse(claims_.front(), "no robot of that player's was destroyed around it");
    claims_.pop_front();
  }
  while (!losses_.empty() && now - losses_.front().at > window) losses_.pop_front();
}

void KillLedger::refuse(const Claim& claim, const char* why) {
  // Counted before the limiter, so the total includes refusals that log no line.
  ++refused_;
  if (!refusal_lines_.allow()) return;
  const Player_Control* shooter = claim.shooter.get();
  bb::log_warn(bb::str("kill credit for '", shooter ? shooter->player_name : std::string("a robot gone"),
                       "' from actor ", claim.sender, " refused: ", why, " (", refused_, " refused so far)"));
}

}  // namespace boxbots

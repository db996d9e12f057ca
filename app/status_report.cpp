/*
 * Walks the objects tagged "Player" once when the interval has run out and logs their counts,
 * parts and scores as a single line.
 */
#include "app/status_report.hpp"

#include <cmath>

#include "match/player_control.hpp"
#include "platform/core/core.hpp"

namespace bb {

void StatusReport::end_of_frame() {
  const double now = time().now;
  if (now < next_) return;
  // Counted from this frame, not from the missed due time, so a long stall gives one line and no
  // burst: with interval 5, a frame at 7.2 sets 12.2.
  next_ = now + interval_;
  std::string robots;
  std::string players;  // the robots of human players, without the bots
  std::string scores;
  std::string me;  // where this device's player robot is
  std::size_t count = 0;
  std::size_t humans = 0;
  for (SceneObject* root : find_all_with_tag("Player")) {
    const auto* control = root->get_component<boxbots::Player_Control>();
    if (!control) continue;
    ++count;
    const std::size_t parts = control->box ? control->box->child_count() : 0;
    robots += str(robots.empty() ? "" : " ", control->player_name, ":", parts);
    scores += str(scores.empty() ? "" : " ", control->player_name, ":", control->player_score);
    // Bots are already in the robot and score lists; what follows is for humans alone.
    if (control->ai) continue;
    if (control->is_local_human()) {
      const Vec3 at = root->transform().position();
      // Keeps one decimal: -12.54 becomes -125.4, rounds to -125 and gives -12.5.
      me = str(" me=", std::round(at.x * 10) / 10, ",", std::round(at.y * 10) / 10);
    }
    ++humans;
    players += str(players.empty() ? "" : " ", control->player_name, ":", parts);
  }
  log_info(str("status scene=", scene_name(), " robots=", count, " [", robots, "] players=", humans, " [", players,
               "] items=", find_all_with_tag("BoxI").size(), " scores=[", scores, "]", me));
}

}  // namespace bb

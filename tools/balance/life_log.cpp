#include "tools/balance/life_log.hpp"

#include "match/player_control.hpp"
#include "match/scr_box.hpp"

namespace boxbots::balance {

void LifeLog::begin(std::vector<Life>& lives, std::uint64_t seed) {
  lives_ = &lives;
  life_.seed = seed;
}

// After the robot's own set-up, which builds a bot's design: the log is added later.
void LifeLog::start() {
  const auto* control = object().get_component<Player_Control>();
  life_.design = control && !control->ai ? std::string(starter) : (control ? control->design : std::string());
  // The design's cost is what its blocks are worth in the editor, counted on the robot as built.
  if (control && control->box)
    for (const bb::Transform* block : control->box->children())
      if (const auto* part = block->object().get_component<ScrBox>()) life_.cost += part->point;
}

void LifeLog::close() { record(/*died=*/false); }

void LifeLog::on_destroy() {
  // A robot is removed when its core is destroyed; the core is the root's own block.
  const auto* core = object().get_component<ScrBox>();
  record(/*died=*/core && core->hp <= 0.0f);
}

void LifeLog::record(bool died) {
  if (recorded_ || !lives_) return;
  recorded_ = true;
  const auto* control = object().get_component<Player_Control>();
  if (!control) return;
  life_.kills = control->kills;
  life_.score = control->player_score;
  life_.seconds = control->time_alive();
  life_.died = died;
  lives_->push_back(life_);
}

}  // namespace boxbots::balance

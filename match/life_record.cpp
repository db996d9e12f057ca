/*
 * Holds the engine's one life record and turns it into display text. begin_life() resets it, then
 * record_life() overwrites the counters with the robot's current totals, leaving begun and
 * pointmax_before untouched.
 */
#include "match/life_record.hpp"

#include <cmath>

#include "match/player_control.hpp"
#include "platform/core/log.hpp"
#include "platform/core/registry.hpp"

namespace boxbots {

LifeRecord& life_record() { return bb::engine_local<LifeRecord>(); }

void begin_life(std::int32_t pointmax_now) {
  LifeRecord& r = life_record();
  // Clears the previous life's frozen figures, which would otherwise show until the next
  // record_life().
  r = LifeRecord{};
  r.begun = true;
  r.pointmax_before = pointmax_now;
}

void record_life(const Player_Control& robot) {
  LifeRecord& r = life_record();
  r.kills = robot.kills;
  r.score = robot.player_score;
  r.items = robot.items_taken;
  r.shot_off = robot.blocks_shot_off;
  r.cut_off = robot.blocks_cut_off;
  r.seconds_alive = robot.time_alive();
}

namespace {
// Only exactly 1 takes the singular, so zero reads "0 kills".
std::string counted(std::int32_t n, const char* one, const char* many) { return bb::str(n, " ", n == 1 ? one : many); }

// "0:07", "1:12", "12:05".
std::string minutes_and_seconds(float seconds) {
  // Rounds down and clamps negatives to 0: 72.9 becomes 72, giving 72 / 60 = 1 and 72 % 60 = 12,
  // "1:12".
  const auto whole = static_cast<int>(std::floor(std::max(0.0f, seconds)));
  const int s = whole % 60;
  return bb::str(whole / 60, ":", s < 10 ? "0" : "", s);
}
}  // namespace

std::string life_line(const LifeRecord& life) {
  return bb::str(counted(life.kills, "kill", "kills"), " · ", life.score, " score · ",
                 counted(life.items, "item", "items"), " · ", minutes_and_seconds(life.seconds_alive), " alive");
}

std::string blocks_line(const LifeRecord& life) {
  return bb::str("Blocks shot off ", life.shot_off, " · cut off ", life.cut_off);
}

}  // namespace boxbots

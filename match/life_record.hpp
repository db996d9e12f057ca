#pragma once
// What the local player's latest life in a match came to, for the end panel and for the lobby the
// player returns to: kills, score, items taken, own blocks shot off and cut off, the seconds the
// robot lived, and the stored "pointmax" when that life began (so the build budget it earned can
// be told). Begun when the local robot is set up, kept up to date by the HUD while the robot
// lives, and kept, frozen, after it is gone; one per engine (bb::engine_local), across its scene
// loads.

#include <cstdint>
#include <string>

namespace boxbots {

class Player_Control;

struct LifeRecord {
  bool begun = false;  // a life has been played in this engine
  std::int32_t kills = 0;
  std::int32_t score = 0;
  std::int32_t items = 0;
  std::int32_t shot_off = 0;  // own blocks destroyed by hits
  std::int32_t cut_off = 0;   // own blocks lost to the connectivity sweep
  float seconds_alive = 0.0f;
  std::int32_t pointmax_before = 0;
};

// The current engine's record.
LifeRecord& life_record();
// A new life of the local robot begins: the record starts again from nothing.
void begin_life(std::int32_t pointmax_now);
// Copies the local robot's stats into the current engine's record.
void record_life(const Player_Control& robot);

// "2 kills · 34 score · 5 items · 1:12 alive" and "Blocks shot off 3 · cut off 1".
std::string life_line(const LifeRecord& life);
std::string blocks_line(const LifeRecord& life);

}  // namespace boxbots

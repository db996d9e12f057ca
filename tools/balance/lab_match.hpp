#pragma once
// One bots-only match of the balance lab, run on the calling thread: a game device with its own
// engine, settings store in a fresh folder, physics and network client, in a room of its own
// room service on loopback, playing the shipped match scene at a fixed step. As in a headless
// run of the game, the bot driver flies the player's robot (built from the scene's default
// layout, there being no stored design) and brings it back a few seconds after each death; the
// player's device brings in the bots. Every life of every robot is recorded as the game counted
// it (kills, score, time alive).
//
// Matches on different threads are independent (the engine is per thread). A match is
// reproducible from its seed: the wait for the room, which takes wall-clock time, passes no game
// time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/balance/life.hpp"

namespace boxbots::balance {

struct LabMatch {
  std::string assets_dir;
  std::uint64_t seed = 1;
  double seconds = 180.0;  // game time, from the moment the player's robot stands in the room
  // Called on the match's thread after its last frame, with the scene still standing (may be empty).
  std::function<void()> at_end;
};

struct MatchLives {
  std::vector<Life> lives;  // in the order they ended; lives still going at the end last
  std::string error;        // why the match could not be played to the end; empty when it was
};

MatchLives run_match(const LabMatch& match);

// Matches of the seeds first_seed .. first_seed + count - 1, `jobs` at a time on threads of their
// own. `progress` (may be empty) is called on the calling thread after each match with the number
// done. Results are in seed order, whatever order the matches finish in.
std::vector<MatchLives> run_matches(const std::string& assets_dir, std::uint64_t first_seed, int count, double seconds,
                                    int jobs, const std::function<void(int)>& progress);

}  // namespace boxbots::balance

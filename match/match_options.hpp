#pragma once
// How the program was started, as far as the match is concerned: set by main before the first
// scene loads. One set per thread, like the engine.

namespace boxbots {

struct MatchOptions {
  // The bot driver flies the local player's robot (headless runs, demos): it picks waypoints,
  // steers and fires at what its sensor finds, so an unattended match stays alive.
  bool autopilot = false;
  // An unattended run (the autopilot, or synthetic input): the player's robot is made again a few
  // seconds after it is destroyed, so the run goes on.
  bool respawn = false;
};

// The thread's options.
MatchOptions& match_options();

}  // namespace boxbots

#pragma once
// How the program was started, as far as the match is concerned: set by main before the first
// scene loads. The program's options, not an engine's (the balance lab sets them before its engine
// exists): one set per thread, so each of the lab's match threads has its own.

namespace boxbots {

struct MatchOptions {
  // The bot driver flies the local player's robot (headless runs, demos): it picks waypoints,
  // steers and fires at what its sensor finds, so an unattended match stays alive.
  bool autopilot = false;
  // An unattended run (the autopilot, or synthetic input): the player's robot is made again a few
  // seconds after it is destroyed, so the run goes on.
  bool respawn = false;
};

// The calling thread's options.
MatchOptions& match_options();

}  // namespace boxbots

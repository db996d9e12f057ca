#pragma once
// How the program was started, as far as the lobby is concerned: set by main before the first
// scene loads. The program's options, not an engine's (tests set them before a device's engine
// exists): one set per thread, like match_options.

namespace boxbots {

struct LobbyOptions {
  // Press Play by itself whenever a lobby scene is ready (in the service's lobby), once a visit.
  bool autoplay = false;
};

// The calling thread's options.
LobbyOptions& lobby_options();

}  // namespace boxbots

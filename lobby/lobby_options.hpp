#pragma once
// How the program was started, as far as the lobby is concerned: set by main before the first
// scene loads. One set per thread, like the engine.

namespace boxbots {

struct LobbyOptions {
  // Press Play by itself whenever a lobby scene is ready (in the service's lobby), once a visit.
  bool autoplay = false;
};

// The thread's options.
LobbyOptions& lobby_options();

}  // namespace boxbots

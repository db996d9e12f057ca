#pragma once
// How the program was started, as far as the lobby is concerned: set by main before the first
// scene loads. One set per thread, like the engine.

#include <map>
#include <string>
#include <string_view>

namespace bb {

struct LobbyOptions {
  // Press Play by itself the first time a lobby is ready (in the service's lobby), once a run.
  bool autoplay = false;
};

// The thread's options.
LobbyOptions& lobby_options();

// Reads one "REGION=HOST:PORT" (the --server option) into a region table such as the network
// client's. False, and nothing added, for anything else: a region other than "eu", "us" or
// "asie", an empty host, or a port outside 1..65535.
bool add_server_option(std::map<std::string, std::string, std::less<>>& regions, std::string_view text);

}  // namespace bb

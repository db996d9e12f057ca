#pragma once
// How the program was started, as far as the lobby is concerned: set by main before the first
// scene loads, read by the lobby and by the room service link. One set per thread, like the
// engine.

#include <map>
#include <string>
#include <string_view>

namespace bb {

struct LobbyOptions {
  // Press Play by itself the first time a lobby is ready (connected, in the service's lobby).
  bool autoplay = false;
  // Region code ("eu", "us", "asie") -> "HOST:PORT" of a running room service. A region not
  // listed uses the service started inside the process.
  std::map<std::string, std::string, std::less<>> servers;
};

// The thread's options.
LobbyOptions& lobby_options();

// Reads one "REGION=HOST:PORT" into options.servers. False for anything else: a region other
// than "eu", "us" or "asie", an empty host, or a port outside 1..65535.
bool add_server_option(LobbyOptions& options, std::string_view region_equals_address);

}  // namespace bb

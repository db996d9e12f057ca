/*
 * Keeps one set per thread, made on first use.
 */
#include "lobby/lobby_options.hpp"

namespace boxbots {

LobbyOptions& lobby_options() {
  thread_local LobbyOptions options;
  return options;
}

}  // namespace boxbots

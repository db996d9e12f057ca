/*
 * Holds the thread's lobby options, made with their defaults on first use.
 */
#include "lobby/lobby_options.hpp"

namespace bb {

LobbyOptions& lobby_options() {
  thread_local LobbyOptions options;
  return options;
}

}  // namespace bb

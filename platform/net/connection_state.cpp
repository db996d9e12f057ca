/*
 * Turns connection states, disconnect causes and join failures into fixed text, with one switch
 * per enum. The functions keep no state, and the returned views point at string literals, so they
 * stay valid for the whole run.
 */
#include "platform/net/connection_state.hpp"

namespace bb {

std::string_view name_of(ConnectionState state) {
  // There is no default case, so compilers that check enum switches can warn when a new enumerator
  // has no name.
  switch (state) {
    case ConnectionState::disconnected: return "Disconnected";
    case ConnectionState::connecting: return "Connecting";
    case ConnectionState::authenticating: return "Authenticating";
    // The text doesn't always follow the enumerator's spelling, so it can't be derived from it.
    case ConnectionState::connected: return "ConnectedToServer";
    case ConnectionState::joining_lobby: return "JoiningLobby";
    case ConnectionState::joined_lobby: return "JoinedLobby";
    case ConnectionState::joining_room: return "JoiningRoom";
    case ConnectionState::joined: return "Joined";
    case ConnectionState::leaving_room: return "LeavingRoom";
    case ConnectionState::disconnecting: return "Disconnecting";
  }
  // Reached only by a value outside the cases above, such as an integer cast to the enum.
  return "Unknown";
}

std::string_view name_of(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::none: return "None";
    case DisconnectCause::client_disconnect: return "ClientDisconnect";
    case DisconnectCause::invalid_address: return "InvalidAddress";
    case DisconnectCause::invalid_version: return "InvalidVersion";
    case DisconnectCause::embedded_unavailable: return "EmbeddedServiceUnavailable";
    case DisconnectCause::connect_timeout: return "ConnectTimeout";
    case DisconnectCause::connection_lost: return "ConnectionLost";
    case DisconnectCause::background_timeout: return "BackgroundTimeout";
    case DisconnectCause::server_shutdown: return "ServerShutdown";
    case DisconnectCause::closed_by_master: return "ClosedByMaster";
    case DisconnectCause::version_mismatch: return "VersionMismatch";
    case DisconnectCause::bad_messages: return "BadMessages";
    case DisconnectCause::server_full: return "ServerFull";
    case DisconnectCause::hello_expected: return "HelloExpected";
  }
  // As with states, a cause that matches no case still yields printable text rather than an empty
  // view.
  return "Unknown";
}

// Callers may compare or log these strings, so treat changing one as a change in behaviour.
std::string_view name_of(JoinFailure failure) {
  switch (failure) {
    case JoinFailure::no_match_found: return "NoMatchFound";
    case JoinFailure::room_name_taken: return "RoomNameTaken";
    case JoinFailure::max_rooms_reached: return "MaxRoomsReached";
    case JoinFailure::already_in_room: return "AlreadyInRoom";
    case JoinFailure::not_ready: return "NotReady";
  }
  return "Unknown";
}

}  // namespace bb

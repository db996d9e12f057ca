#pragma once
// Where a network client stands with the room service, and why a connection ended or never came
// up. Both have stable names (name_of) that the game shows and logs as they are.

#include <string_view>

namespace bb {

enum class ConnectionState {
  disconnected,    // "Disconnected": no connection (the start, and after any end)
  connecting,      // "Connecting": waiting for the transport to come up
  authenticating,  // "Authenticating": hello sent, waiting for the service's welcome
  connected,       // "ConnectedToServer": welcomed, the default lobby not joined yet
  joining_lobby,   // "JoiningLobby"
  joined_lobby,    // "JoinedLobby": in the default lobby, free to join or create a room
  joining_room,    // "JoiningRoom": a random join or a room creation is under way
  joined,          // "Joined": in a room
  leaving_room,    // "LeavingRoom"
  disconnecting,   // "Disconnecting": an orderly end was asked for
};
std::string_view name_of(ConnectionState state);

enum class DisconnectCause {
  none,                  // "None"
  client_disconnect,     // "ClientDisconnect": this device asked to disconnect
  invalid_address,       // "InvalidAddress": the address is not host:port or does not resolve
  invalid_version,       // "InvalidVersion": the game version string is empty or too long
  embedded_unavailable,  // "EmbeddedServiceUnavailable": the in-process service could not start
  connect_timeout,       // "ConnectTimeout": the service did not answer in time
  connection_lost,       // "ConnectionLost": the transport timed out or the peer vanished
  background_timeout,    // "BackgroundTimeout": paused for longer than the background timeout
  server_shutdown,       // "ServerShutdown": the service is stopping
  closed_by_master,      // "ClosedByMaster": the room's master closed this connection
  version_mismatch,      // "VersionMismatch": the service speaks another protocol version
  bad_messages,          // "BadMessages": the service dropped too many of this client's messages
  server_full,           // "ServerFull": the service holds no more connections
  hello_expected,        // "HelloExpected": the service saw another message before the hello
};
std::string_view name_of(DisconnectCause cause);

// Why a random join or a room creation failed.
enum class JoinFailure {
  no_match_found,     // "NoMatchFound": no open, visible room of this game version has space
  room_name_taken,    // "RoomNameTaken"
  max_rooms_reached,  // "MaxRoomsReached"
  already_in_room,    // "AlreadyInRoom"
  not_ready,          // "NotReady": the client is not in the lobby (not connected, or busy)
};
std::string_view name_of(JoinFailure failure);

}  // namespace bb

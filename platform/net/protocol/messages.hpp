#pragma once
// The messages of the room protocol. Operations go from a client to the service, events from the
// service to a client. Each message is a plain struct; its id, channel and the type and range of
// every field are fixed by the tables in codec.cpp (bounds from limits.hpp) and written out in
// docs/protocol.md. Encoding and decoding is in codec.hpp.
//
// Senders are never on the wire from a client: the service knows who sent what and stamps the
// actor number on the events it relays.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/net/protocol/limits.hpp"

namespace bb::net {

enum class MessageId : std::uint8_t {
  // operations (client -> service)
  hello = 1,
  join_lobby = 2,
  join_random_room = 3,
  create_room = 4,
  leave_room = 5,
  set_nickname = 6,
  set_player_property = 7,
  set_master = 8,
  close_connection = 9,
  instantiate = 10,
  destroy = 11,
  rpc = 12,
  state = 13,
  load_scene = 14,
  ping = 15,
  join_room = 16,
  // events (service -> client)
  welcome = 64,
  lobby_joined = 65,
  join_failed = 66,
  room_joined = 67,
  left_room = 68,
  player_joined = 69,
  player_left = 70,
  master_changed = 71,
  property_changed = 72,
  nickname_changed = 73,
  instantiated = 74,
  destroyed = 75,
  rpc_event = 76,
  state_event = 77,
  scene_load = 78,
  disconnect = 79,
  pong = 80,
  redirect = 81,
};

// Why the service ends a connection (sent in Disconnect just before it does).
enum class DisconnectCause : std::uint8_t {
  server_shutdown = 1,   // "ServerShutdown": the service is stopping
  closed_by_master = 2,  // "ClosedByMaster": the room's master closed this connection
  version_mismatch = 3,  // "VersionMismatch": the hello named another protocol version
  bad_messages = 4,      // "BadMessages": too many dropped messages in a short time
  server_full = 5,       // "ServerFull": no room for another connection
  hello_expected = 6,    // "HelloExpected": the first message was not a hello
};
std::string_view name_of(DisconnectCause cause);

// Why a join or a room creation failed.
enum class JoinFailCause : std::uint8_t {
  no_match_found = 1,     // "NoMatchFound": no open, visible room of this version has space
  room_name_taken = 2,    // "RoomNameTaken": create_room named a room that exists
  max_rooms_reached = 3,  // "MaxRoomsReached": the service holds as many rooms as it may
  already_in_room = 4,    // "AlreadyInRoom": leave the current room first
};
std::string_view name_of(JoinFailCause cause);

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};
// Unit quaternion (each component in -1.0001..1.0001).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};

// One element of an object's creation data.
using CreationValue = std::variant<std::int32_t, std::string>;
// One argument of a remote call.
using RpcArg = std::variant<std::int32_t, float, bool, std::string>;

struct Property {
  std::string key;  // 1..max_property_key_length bytes
  std::int32_t value = 0;
  bool operator==(const Property&) const = default;
};

struct PlayerInfo {
  std::int32_t actor = 0;  // 1..max_actor
  std::string nickname;
  std::vector<Property> properties;  // at most max_properties_per_player
  bool operator==(const PlayerInfo&) const = default;
};

// One object's state in a state message: opaque bits written by the owner (quantised transform
// and stream values; their layout is the client's), read back by every other device. `bytes`
// holds them from the most significant bit of its first byte on; the last `unused_bits` bits of
// the last byte are not part of it (and read back as zeros).
struct StateEntry {
  std::int32_t view_id = 0;
  std::vector<std::uint8_t> bytes;  // 0..max_state_bytes
  std::uint8_t unused_bits = 0;     // 0..7; 0 when there are no bytes
  std::size_t bits() const { return bytes.size() * 8 - unused_bits; }
  bool operator==(const StateEntry&) const = default;
};

// ---- operations ----------------------------------------------------------------------------

// First message of a connection. protocol must equal protocol_version; version is the game
// version string (1..64 bytes): clients of different versions never share a room.
struct Hello {
  std::uint16_t protocol = protocol_version;
  std::string version;
  std::string nickname;  // 0..max_nickname_length
  bool operator==(const Hello&) const = default;
};
// Enter the default lobby; answered by LobbyJoined.
struct JoinLobby {
  bool operator==(const JoinLobby&) const = default;
};
// Join any open, visible room of the same game version with space; RoomJoined or JoinFailed.
struct JoinRandomRoom {
  bool operator==(const JoinRandomRoom&) const = default;
};
// Create a room and join it. An empty name lets the service assign one. RoomJoined or JoinFailed.
struct CreateRoom {
  std::string name;              // 0..max_room_name_length
  std::uint8_t max_players = 0;  // 1..max_room_players
  bool visible = true;           // found by JoinRandomRoom
  bool open = true;              // may be joined
  bool operator==(const CreateRoom&) const = default;
};
// Leave the room; answered by LeftRoom. The player's objects are removed for everyone either way;
// become_inactive is passed on to the others in PlayerLeft.
struct LeaveRoom {
  bool become_inactive = false;
  bool operator==(const LeaveRoom&) const = default;
};
// Nickname seen by all (may be sent before joining a room).
struct SetNickname {
  std::string nickname;  // 0..max_nickname_length
  bool operator==(const SetNickname&) const = default;
};
// Integer custom property of the sender, seen by all and by late joiners.
struct SetPlayerProperty {
  Property property;
  bool operator==(const SetPlayerProperty&) const = default;
};
// Master only: hand the master role to another player of the room.
struct SetMaster {
  std::int32_t actor = 0;
  bool operator==(const SetMaster&) const = default;
};
// Master only: disconnect another player of the room (cause ClosedByMaster).
struct CloseConnection {
  std::int32_t actor = 0;
  bool operator==(const CloseConnection&) const = default;
};
// Create a networked object owned by the sender, on every device in the room and for every
// later joiner, in creation order. view_id is chosen by the sender (see limits.hpp).
struct Instantiate {
  std::int32_t view_id = 0;
  std::string template_name;  // 1..max_template_name_length
  Vec3 position;              // each |coordinate| <= max_coordinate
  Quat rotation;
  std::uint8_t group = 0;
  std::vector<CreationValue> data;  // at most max_creation_values
  bool operator==(const Instantiate&) const = default;
};
// Destroy an object of the sender's on every device.
struct Destroy {
  std::int32_t view_id = 0;
  bool operator==(const Destroy&) const = default;
};
// Remote call on any live object, to all other devices in the room, in order with creation and
// destruction. The sender runs its own call at once; the service does not echo it.
struct Rpc {
  std::int32_t view_id = 0;
  std::string method;        // 1..max_method_name_length
  std::vector<RpcArg> args;  // at most max_rpc_args
  bool operator==(const Rpc&) const = default;
};
// State of some of the sender's objects (state channel). Each entry is checked on its own: only
// the owner's entries are relayed.
struct State {
  std::vector<StateEntry> entries;  // 1..max_state_entries
  bool operator==(const State&) const = default;
};
// Master only: every other device of the room loads this scene; late joiners get it in
// RoomJoined.
struct LoadScene {
  std::string name;  // 1..max_scene_name_length
  bool operator==(const LoadScene&) const = default;
};
// Join the named room if it is open, visible, of the same game version and has space; RoomJoined
// or JoinFailed(NoMatchFound). Sent after a Redirect; never redirected itself.
struct JoinRoom {
  std::string name;  // 1..max_room_name_length
  bool operator==(const JoinRoom&) const = default;
};
// Answered at once by Pong with the same value (milliseconds of the client's clock).
struct Ping {
  std::uint32_t client_time_ms = 0;
  bool operator==(const Ping&) const = default;
};

// ---- events --------------------------------------------------------------------------------

// The hello was accepted.
struct Welcome {
  std::uint16_t protocol = protocol_version;
  std::string region;  // the service's region name, 0..max_region_length
  bool operator==(const Welcome&) const = default;
};
struct LobbyJoined {
  bool operator==(const LobbyJoined&) const = default;
};
struct JoinFailed {
  JoinFailCause cause = JoinFailCause::no_match_found;
  bool operator==(const JoinFailed&) const = default;
};
// The sender is in a room. Followed at once by one Instantiated per live object, in creation
// order, then by anything that happens in the room.
struct RoomJoined {
  std::string room_name;
  std::int32_t actor = 0;  // the receiver's actor number in this room
  std::int32_t master_actor = 0;
  std::uint8_t max_players = 0;
  bool visible = true;
  bool open = true;
  std::string scene;                // last scene the master loaded; empty when none
  std::vector<PlayerInfo> players;  // everyone in the room, the receiver included, actor order
  bool operator==(const RoomJoined&) const = default;
};
// Answer to LeaveRoom: the receiver is out of the room and back in the lobby.
struct LeftRoom {
  bool operator==(const LeftRoom&) const = default;
};
struct PlayerJoined {
  PlayerInfo player;
  bool operator==(const PlayerJoined&) const = default;
};
// A player left the room, dropped or was closed. A Destroyed for each of its objects, in creation
// order, comes just before.
struct PlayerLeft {
  std::int32_t actor = 0;
  bool become_inactive = false;
  bool operator==(const PlayerLeft&) const = default;
};
struct MasterChanged {
  std::int32_t actor = 0;
  bool operator==(const MasterChanged&) const = default;
};
struct PropertyChanged {
  std::int32_t actor = 0;
  Property property;
  bool operator==(const PropertyChanged&) const = default;
};
struct NicknameChanged {
  std::int32_t actor = 0;
  std::string nickname;
  bool operator==(const NicknameChanged&) const = default;
};
struct Instantiated {
  std::int32_t owner = 0;  // actor number of the creator
  Instantiate object;
  // How long the object had existed at the service when this was sent: 0 as its creation is
  // passed on, the time since then for a late joiner. Lets every device agree on its age.
  std::uint32_t age_ms = 0;
  bool operator==(const Instantiated&) const = default;
};
struct Destroyed {
  std::int32_t view_id = 0;
  bool operator==(const Destroyed&) const = default;
};
struct RpcEvent {
  std::int32_t sender = 0;
  Rpc call;
  bool operator==(const RpcEvent&) const = default;
};
// Merged state of other players' objects (state channel), one message per receiver per service
// pass.
struct StateEvent {
  std::vector<StateEntry> entries;
  bool operator==(const StateEvent&) const = default;
};
struct SceneLoad {
  std::string name;
  bool operator==(const SceneLoad&) const = default;
};
// Sent just before the service ends the connection.
struct Disconnect {
  DisconnectCause cause = DisconnectCause::server_shutdown;
  bool operator==(const Disconnect&) const = default;
};
// The ping's value back, and when the ping reached the service on the clock of the sender's room
// (milliseconds since the room opened, wrapping; outside a room, the service's own clock). Game
// clients time their state sends on the room clock, so that a room's members send in step.
struct Pong {
  std::uint32_t client_time_ms = 0;
  std::uint32_t room_time_ms = 0;
  bool operator==(const Pong&) const = default;
};

// Answer to JoinRandomRoom from a process of a region fleet: the best room is on another process
// of the region. The client connects there (same version, nickname and properties) and sends
// JoinRoom(room), or JoinRandomRoom when room is empty (no open room anywhere: that process is
// the least loaded and opens one).
struct Redirect {
  std::string address;  // "HOST:PORT" (ENet), or a ws:// or wss:// URL for a browser player; 3..max_address_length
  std::string room;     // 0..max_room_name_length
  bool operator==(const Redirect&) const = default;
};

using Operation = std::variant<Hello, JoinLobby, JoinRandomRoom, CreateRoom, LeaveRoom, SetNickname, SetPlayerProperty,
                               SetMaster, CloseConnection, Instantiate, Destroy, Rpc, State, LoadScene, Ping, JoinRoom>;
using Event = std::variant<Welcome, LobbyJoined, JoinFailed, RoomJoined, LeftRoom, PlayerJoined, PlayerLeft,
                           MasterChanged, PropertyChanged, NicknameChanged, Instantiated, Destroyed, RpcEvent,
                           StateEvent, SceneLoad, Disconnect, Pong, Redirect>;

}  // namespace bb::net

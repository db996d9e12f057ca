#pragma once
// Numbers both ends of the room protocol agree on: the protocol version, the two ENet channels,
// the bounds of every field, and how view ids carry their owner. The field tables in codec.cpp and
// the service's checks read these; a client uses them to stay inside what the service accepts.

#include <cstddef>
#include <cstdint>

namespace bb::net {

// Bumped whenever the wire format changes. A hello with another number is refused with
// DisconnectCause::VersionMismatch; the game version string only separates rooms.
inline constexpr std::uint16_t protocol_version = 6;

// ENet channels. Everything but state goes on the reliable ordered channel, so remote calls stay
// in order with creation and destruction; state rides the unreliable sequenced channel.
inline constexpr std::uint8_t reliable_channel = 0;
inline constexpr std::uint8_t state_channel = 1;
inline constexpr std::size_t channel_count = 2;

// Transport bounds set on both ENet hosts (host->maximumPacketSize, host->maximumWaitingData).
inline constexpr std::size_t max_transport_packet = 64 * 1024;
inline constexpr std::size_t max_waiting_data = 1024 * 1024;

// ENet's keep-alive pings, each of which would otherwise cost a datagram down to a client (the
// service's ping, or its acknowledgement of the client's). While state flows the service slips a
// ping into a client's state datagram this often, so ENet's own ping, which the service lets fire
// only after service_ping_interval_ms without acknowledgements, does not.
inline constexpr std::uint32_t state_ping_interval_ms = 500;
inline constexpr std::uint32_t service_ping_interval_ms = 1000;
// A client pings the service (an ENet ping) after this long without hearing anything from it. In a room with
// others the service's state datagrams come far more often, so this ping goes only when the
// service has fallen silent; it is what lets a client notice a service that died with nothing of
// its own waiting to be acknowledged.
inline constexpr std::uint32_t client_transport_ping_interval_ms = 1000;
// ENet's own ping on a client's link, which goes after this long without an acknowledgement
// (see EnetLink::connect): only for a service silent for the session's whole time-out.
inline constexpr std::uint32_t client_enet_ping_interval_ms = 6000;
// Once connected, a client gives up on a service that acknowledges nothing for this long (the
// shorter when ENet's resends have run their course, the longer at most), so that a service that
// died is noticed 2 to 3 s after it last spoke: the ping above, then this. Only the service's
// silence counts: time the client's own thread spent away from the link is not held against it.
inline constexpr std::uint32_t client_session_timeout_min_ms = 1000;
inline constexpr std::uint32_t client_session_timeout_max_ms = 1500;

// Largest packet the service accepts from a client, per channel; larger ones are dropped and
// counted as Fault::oversized. Below the transport bound so that the drop is seen and counted.
inline constexpr std::size_t max_operation_packet = 8 * 1024;
inline constexpr std::size_t max_state_packet = 4 * 1024;
// The service cuts its merged outgoing packets near this size (one datagram below ENet's MTU).
inline constexpr std::size_t merged_packet_target = 1100;

// Field bounds (bytes for strings, elements for lists).
inline constexpr std::size_t max_version_length = 64;
inline constexpr std::size_t max_nickname_length = 32;
inline constexpr std::size_t max_room_name_length = 32;
inline constexpr std::size_t max_region_length = 16;
inline constexpr std::size_t max_address_length = 64;  // "HOST:PORT" in a Redirect
inline constexpr std::size_t max_property_key_length = 32;
inline constexpr std::size_t max_properties_per_player = 16;
inline constexpr std::size_t max_template_name_length = 64;
inline constexpr std::size_t max_method_name_length = 32;
inline constexpr std::size_t max_scene_name_length = 32;
inline constexpr std::size_t max_value_string_length = 64;  // a string in creation data or an rpc
inline constexpr std::size_t max_creation_values = 16;
inline constexpr std::size_t max_rpc_args = 8;
// One object's state in one update (of bits: see StateEntry in codec.cpp).
inline constexpr std::size_t max_state_bytes = 63;
inline constexpr std::size_t max_state_entries = 255;  // objects in one state message
inline constexpr std::size_t max_room_players = 32;    // the largest max_players a room may ask
inline constexpr float max_coordinate = 100000.0F;     // |x|, |y|, |z| of a creation position

// Actor numbers are given by the service per room, from 1 upwards, never reused in a room.
inline constexpr std::int32_t max_actor = 21000;

// View ids: a client names its objects itself, so that an object exists locally at once. The id
// of an object is owner_actor * view_ids_per_actor + n with n in 1..view_ids_per_actor-1, and n
// strictly increasing per actor within a room (an id is never reused, even after destruction).
// 32-bit signed on the wire; the largest is 21000 * 100000 + 99999 < 2^31.
inline constexpr std::int32_t view_ids_per_actor = 100000;
constexpr std::int32_t make_view_id(std::int32_t actor, std::int32_t n) { return actor * view_ids_per_actor + n; }
constexpr std::int32_t view_id_actor(std::int32_t view_id) { return view_id / view_ids_per_actor; }
constexpr std::int32_t view_id_index(std::int32_t view_id) { return view_id % view_ids_per_actor; }

}  // namespace bb::net

#pragma once
// What the service reads of ENet's insides, beyond its functions: the host's peer table, a peer's
// state, its command queues and round trip, and the datagram a host has just read. None of this
// is ENet's interface, so it is kept here and nowhere else, written against the ENet the service
// is built with: libenet 1.3.17 (Debian 12's). enet_peers.cpp refuses to build against any other,
// and tests/service/enet_peers_test.cpp checks these answers against what the library does; a
// new ENet means reading its enet_host_service and protocol.c again and adjusting both.
//
// Only the thread that services the host calls these.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

// ENet's own names, declared here so that this header needs no enet.h.
struct _ENetHost;   // NOLINT(bugprone-reserved-identifier)
struct _ENetPeer;   // NOLINT(bugprone-reserved-identifier)
struct _ENetEvent;  // NOLINT(bugprone-reserved-identifier)

namespace bb::service::enet_peers {

// The ENet version this file mirrors, as ENET_VERSION_CREATE(1, 3, 17) writes it.
inline constexpr std::uint32_t mirrored_version = 1u << 16 | 3u << 8 | 17u;

// Who asked for a connection: the address and port as ENet gives them, and the request's connect
// id (a resent request has the same).
struct ConnectRequest {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  std::uint32_t connect_id = 0;
  bool operator==(const ConnectRequest&) const = default;
};

// The datagram the host has just read (in its intercept), if it is a connect request: its header
// names no peer yet and its first command is a connect. Anything else, well-formed or not, is
// ENet's to judge. A compressed datagram is not read here: the service's host has no
// decompressor, so ENet drops it.
std::optional<ConnectRequest> connect_request(const _ENetHost* host);

// The peer table: slots 0 .. slot_count - 1, each always the same peer.
std::size_t slot_count(const _ENetHost* host);
std::size_t slot_of(const _ENetHost* host, const _ENetPeer* peer);
_ENetPeer* peer_at(_ENetHost* host, std::size_t slot);

// A peer the host made of a connect request, whose sender has not acknowledged the answer.
bool in_handshake(const _ENetPeer* peer);
// The request a peer was made of (for a peer in its handshake, or connected).
ConnectRequest request_of(const _ENetPeer* peer);
std::uint32_t address_of(const _ENetPeer* peer);
// ENet's mean round trip for the peer (its first guess until a reliable command came back).
std::chrono::milliseconds round_trip(const _ENetPeer* peer);

// How long, from now on ENet's clock, until a service call has something to do for the host's
// peers with nothing arriving: resend (or give up on) an unacknowledged reliable command, send
// what is queued, or ping a connected peer that has been quiet for its ping interval. Zero when
// that is now; nothing when no peer needs any of it.
std::optional<std::chrono::milliseconds> transport_due(const _ENetHost* host);

// Whether an enet_host_service call may have left datagrams unread in the socket, given what it
// returned and how many datagrams it read: a call reads at most 256, and stops reading at one
// that connects or disconnects a peer (the event it returns).
bool input_left_unread(int service_result, const _ENetEvent& event, std::uint32_t datagrams_read);

}  // namespace bb::service::enet_peers

#include "service/enet_peers.hpp"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace bb::service::enet_peers {

// Newer versions keep more queues per peer (reliable commands waiting for their send window get
// one of their own), which transport_due would not see: the service would sleep through them.
static_assert(ENET_VERSION == mirrored_version,
              "service/enet_peers.cpp mirrors libenet 1.3.17's peer and protocol structures: check them "
              "against this version's and update mirrored_version");

std::optional<ConnectRequest> connect_request(const ENetHost* host) {
  const std::uint8_t* d = host->receivedData;
  const std::size_t size = host->receivedDataLength;
  if (size < 2) return std::nullopt;
  const unsigned field = unsigned(d[0]) << 8 | d[1];
  const unsigned peer_id = field & ~unsigned(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  if (peer_id != ENET_PROTOCOL_MAXIMUM_PEER_ID || (field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
    return std::nullopt;
  const std::size_t at = ((field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : 2) +
                         (host->checksum != nullptr ? sizeof(enet_uint32) : 0);
  if (size < at + sizeof(ENetProtocolConnect) || (d[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
    return std::nullopt;
  ENetProtocolConnect connect;
  std::memcpy(&connect, d + at, sizeof connect);
  return ConnectRequest{host->receivedAddress.host, host->receivedAddress.port, connect.connectID};
}

std::size_t slot_count(const ENetHost* host) { return host->peerCount; }
std::size_t slot_of(const ENetHost* host, const ENetPeer* peer) { return static_cast<std::size_t>(peer - host->peers); }
ENetPeer* peer_at(ENetHost* host, std::size_t slot) { return &host->peers[slot]; }

bool in_handshake(const ENetPeer* peer) { return peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT; }
ConnectRequest request_of(const ENetPeer* peer) { return {peer->address.host, peer->address.port, peer->connectID}; }
std::uint32_t address_of(const ENetPeer* peer) { return peer->address.host; }
std::chrono::milliseconds round_trip(const ENetPeer* peer) { return std::chrono::milliseconds(peer->roundTripTime); }

// As enet_host_service on its own clock: it skips disconnected and zombie peers; resends once a
// peer's nextTimeout is reached while reliable commands wait for their acknowledgement (and pings
// only with none waiting); sends queued commands and acknowledgements at once; and pings a
// connected peer when nothing came from it for its ping interval. Its once-a-second bandwidth
// throttle is left out: on a host with no bandwidth limits it only tells peers the (unlimited)
// limit again after a disconnection, which can wait for the next wake-up.
std::optional<std::chrono::milliseconds> transport_due(const ENetHost* host) {
  const enet_uint32 now = enet_time_get();
  std::optional<std::int32_t> soonest_ms;
  for (const ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p) {
    if (p->state == ENET_PEER_STATE_DISCONNECTED || p->state == ENET_PEER_STATE_ZOMBIE) continue;
    enet_uint32 at = 0;
    if (!enet_list_empty(&p->sentReliableCommands)) {
      at = p->nextTimeout;
    } else if (!enet_list_empty(&p->outgoingCommands) || !enet_list_empty(&p->acknowledgements)) {
      at = now;
    } else if (p->state == ENET_PEER_STATE_CONNECTED) {
      at = p->lastReceiveTime + p->pingInterval;
    } else {
      continue;
    }
    const auto in_ms = std::max<std::int32_t>(static_cast<std::int32_t>(at - now), 0);
    if (!soonest_ms || in_ms < *soonest_ms) soonest_ms = in_ms;
  }
  if (!soonest_ms) return std::nullopt;
  return std::chrono::milliseconds(*soonest_ms);
}

bool input_left_unread(int service_result, const ENetEvent& event, std::uint32_t datagrams_read) {
  const bool stopped_at_event = service_result > 0 &&
                                (event.type == ENET_EVENT_TYPE_CONNECT || event.type == ENET_EVENT_TYPE_DISCONNECT);
  return stopped_at_event || datagrams_read >= 256;
}

}  // namespace bb::service::enet_peers

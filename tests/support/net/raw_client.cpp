/*
 * Speaks the room protocol over one ENet peer. ENet does its work only inside calls made here, so
 * connect() and disconnect() loop on service(), whose events flip connected_, while received
 * packets go to the base class's queue. send() encodes an operation and passes it to send_raw(),
 * which drops it unless connected.
 */
#include "tests/support/net/raw_client.hpp"

#include <enet/enet.h>

namespace bb::test {
namespace {
ENetHost* host_of(void* h) { return static_cast<ENetHost*>(h); }
ENetPeer* peer_of(void* p) { return static_cast<ENetPeer*>(p); }
using Clock = std::chrono::steady_clock;
}  // namespace

RawClient::RawClient() {
  // A static local runs enet_initialize() once per process, however many clients are made.
  static const bool ready = enet_initialize() == 0;
  (void)ready;
  ENetHost* h = enet_host_create(nullptr, 1, net::channel_count, 0, 0);
  // ENet drops packets whose checksum does not match, so both ends need the same checksum
  // function.
  h->checksum = enet_crc32;
  h->maximumPacketSize = net::max_transport_packet;
  h->maximumWaitingData = net::max_waiting_data;
  host_ = h;
}

RawClient::~RawClient() {
  // Goes without waiting for an answer, as a client that quits or crashes mid-match does.
  if (connected_) {
    enet_peer_disconnect_now(peer_of(peer_), 0);
    enet_host_flush(host_of(host_));
  }
  enet_host_destroy(host_of(host_));
}

bool RawClient::connect(std::uint16_t port, std::chrono::milliseconds timeout) {
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  // This only starts the handshake; connected_ turns true when service() sees the connect event.
  peer_ = enet_host_connect(host_of(host_), &address, net::channel_count, 0);
  if (peer_ == nullptr) return false;
  const auto deadline = Clock::now() + timeout;
  while (!connected_ && Clock::now() < deadline) service(10ms);
  return connected_;
}

void RawClient::send(const net::Operation& op) {
  std::vector<std::uint8_t> bytes;
  net::encode(op, bytes);
  const auto channel = net::channel_of(net::id_of(op));
  send_raw(channel, bytes, channel == net::reliable_channel);
}

void RawClient::send_raw(std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (!connected_) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // A successful send hands the packet to ENet; on failure it is still ours to destroy.
  if (enet_peer_send(peer_of(peer_), channel, packet) != 0) enet_packet_destroy(packet);
  enet_host_flush(host_of(host_));
}

void RawClient::disconnect() {
  if (!connected_) return;
  enet_peer_disconnect(peer_of(peer_), 0);
  const auto deadline = Clock::now() + 1s;
  while (connected_ && Clock::now() < deadline) service(10ms);
  // No answer within a second: the peer is dropped locally, without notifying the service.
  if (connected_) enet_peer_reset(peer_of(peer_));
  connected_ = false;
}

void RawClient::service(std::chrono::milliseconds timeout) {
  ENetEvent event;
  int r = enet_host_service(host_of(host_), &event, static_cast<enet_uint32>(timeout.count()));
  while (r > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: connected_ = true; break;
      case ENET_EVENT_TYPE_DISCONNECT:
        connected_ = false;
        disconnect_data_ = event.data;
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        receive_packet({event.packet->data, event.packet->dataLength});
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    // Only the first call waits; zero here drains what is already pending.
    r = enet_host_service(host_of(host_), &event, 0);
  }
}

}  // namespace bb::test

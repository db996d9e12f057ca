#include "platform/net/enet_link.hpp"

#include <enet/enet.h>

#include <charconv>

#include "platform/net/protocol/limits.hpp"

namespace bb::net_detail {

struct EnetLink::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool initialised = false;

  void destroy_host() {
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
  }
};

EnetLink::EnetLink() : impl_(std::make_unique<Impl>()) { impl_->initialised = enet_initialize() == 0; }

EnetLink::~EnetLink() {
  disconnect_now();
  impl_->destroy_host();
  if (impl_->initialised) enet_deinitialize();
}

bool EnetLink::connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) {
  disconnect_now();
  impl_->destroy_host();
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "expected host:port";
    return false;
  }
  const std::string host_name(address.substr(0, colon));
  const std::string_view port_text = address.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
    error = "bad port";
    return false;
  }
  ENetAddress target{};
  if (enet_address_set_host(&target, host_name.c_str()) != 0) {
    error = "host does not resolve";
    return false;
  }
  target.port = static_cast<enet_uint16>(port);

  impl_->host = enet_host_create(nullptr, 1, net::channel_count, 0, 0);
  if (!impl_->host) {
    error = "cannot create a host";
    return false;
  }
  // Both ends check every datagram and bound what one peer may make the other hold.
  impl_->host->checksum = enet_crc32;
  impl_->host->maximumPacketSize = net::max_transport_packet;
  impl_->host->maximumWaitingData = net::max_waiting_data;
  impl_->peer = enet_host_connect(impl_->host, &target, net::channel_count, 0);
  if (!impl_->peer) {
    impl_->destroy_host();
    error = "cannot start connecting";
    return false;
  }
  enet_peer_timeout(impl_->peer, 0, timeout_ms, timeout_ms * 2);
  enet_peer_ping_interval(impl_->peer, net::client_transport_ping_interval_ms);
  return true;
}

bool EnetLink::active() const { return impl_->peer != nullptr; }

void EnetLink::send(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  if (!impl_->peer || bytes.empty()) return;
  const enet_uint32 flags = channel == net::reliable_channel ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
  if (packet && enet_peer_send(impl_->peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void EnetLink::send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  if (!impl_->peer || bytes.empty()) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), 0);
  if (packet && enet_peer_send(impl_->peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void EnetLink::poll(std::vector<Incoming>& out) {
  if (!impl_->host) return;
  ENetEvent event;
  while (impl_->host && enet_host_service(impl_->host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // Never throttle: a state update dropped on purpose would only be resent later, staler.
        // (Configured once connected: the command must not travel ahead of the handshake.)
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        out.push_back({Incoming::Kind::connected, 0, {}});
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        impl_->peer = nullptr;
        out.push_back({Incoming::Kind::disconnected, 0, {}});
        impl_->destroy_host();
        return;
      case ENET_EVENT_TYPE_RECEIVE:
        out.push_back({Incoming::Kind::data, event.channelID,
                       std::vector<std::uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength)});
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

void EnetLink::flush() {
  if (impl_->host) enet_host_flush(impl_->host);
}

void EnetLink::disconnect() {
  if (impl_->peer) enet_peer_disconnect(impl_->peer, 0);
}

void EnetLink::disconnect_now() {
  if (impl_->peer) {
    enet_peer_disconnect_now(impl_->peer, 0);
    impl_->peer = nullptr;
    enet_host_flush(impl_->host);
  }
}

}  // namespace bb::net_detail

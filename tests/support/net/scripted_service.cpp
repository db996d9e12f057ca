/*
 * Runs an ENet host on a background thread and answers each decoded operation with whatever the
 * script returns. The constructor binds and then starts serve(); the destructor raises stop_,
 * joins and only then frees the host. State the script shares with the test needs synchronising.
 */
#include "tests/support/net/scripted_service.hpp"

#include <enet/enet.h>

#include <span>

namespace bb::test {

namespace {
ENetHost* host_of(void* h) { return static_cast<ENetHost*>(h); }
}  // namespace

ScriptedService::ScriptedService(Script script) : script_(std::move(script)) {
  enet_initialize();
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = 0;
  ENetHost* host = enet_host_create(&a, 8, net::channel_count, 0, 0);
  host->checksum = enet_crc32;
  host_ = host;
  port_ = host->address.port;
  // Started last, since serve() uses host_ and script_ at once.
  thread_ = std::thread([this] { serve(); });
}

ScriptedService::~ScriptedService() {
  stop_ = true;
  thread_.join();
  enet_host_destroy(host_of(host_));
}

void ScriptedService::serve() {
  while (!stop_) {
    ENetEvent e;
    if (enet_host_service(host_of(host_), &e, 5) <= 0 || e.type != ENET_EVENT_TYPE_RECEIVE) continue;
    std::span<const std::uint8_t> rest(e.packet->data, e.packet->dataLength);
    while (!rest.empty()) {
      net::Operation op;
      // A fault abandons the rest of the packet; operations before it have already been answered.
      if (net::decode_operation(rest, op) != net::Fault::none) break;
      const Answer answer = script_(op);
      for (const net::Event& event : answer.events) {
        std::vector<std::uint8_t> bytes;
        net::encode(event, bytes);
        enet_peer_send(e.peer, net::reliable_channel,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
      }
      if (answer.close) enet_peer_disconnect_later(e.peer, 0);
    }
    enet_packet_destroy(e.packet);
  }
}

}  // namespace bb::test

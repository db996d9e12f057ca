#pragma once
// Internal: the browser build's link to the room service, a WebSocket to the server's
// WebSocket port (subprotocol "boxbots"). Each binary message carries one transport packet
// behind a header byte: bits 0..3 the channel, bit 7 set when it must be delivered (reliable).
// The browser delivers everything in order, so "unreliable" here means only that a packet may be
// replaced: a state packet that would wait behind unsent bytes is held back, and a newer one
// takes its place, instead of queueing behind them (docs/protocol.md).

#include <memory>

#include "platform/net/link.hpp"

namespace bb::net_detail {

class WebSocketLink final : public Link {
 public:
  WebSocketLink();
  ~WebSocketLink() override;
  WebSocketLink(const WebSocketLink&) = delete;
  WebSocketLink& operator=(const WebSocketLink&) = delete;

  // "ws://host:port/path" or "wss://...". An attempt not open within `timeout_ms` ends with
  // `disconnected`.
  bool connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) override;
  bool active() const override;
  void send(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  void send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  // Waits in a browser timer, so that the send is not held to the end of a frame.
  void send_at(double when, std::vector<Outgoing> packets) override;
  void poll(std::vector<Incoming>& out) override;
  void flush() override;
  void disconnect() override;
  void disconnect_now() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The header byte of a packet on `channel` and its one-byte inverse; false for a header that
// names no channel or sets reserved bits.
std::uint8_t websocket_header(std::uint8_t channel, bool reliable);
bool read_websocket_header(std::uint8_t header, std::uint8_t& channel, bool& reliable);

}  // namespace bb::net_detail

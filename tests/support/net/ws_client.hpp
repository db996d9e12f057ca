#pragma once
// A protocol client over the service's WebSocket port for tests, on libwebsockets' client API:
// ProtocolClient's queue and waits, with the messages framed as a browser player frames them (one packet a
// binary message, behind its channel and reliability byte). (wss:// is WsSocket's: this library's client TLS, in the
// same process as its server, keeps the server's TLS context alive past its end.)

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/net/protocol_client.hpp"

namespace bb::test {

class WsClient : public ProtocolClient {
 public:
  WsClient();
  ~WsClient() override;  // goes without a close frame, as a tab that crashes
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The upgrade to 127.0.0.1:port, asking for subprotocol "boxbots".
  using ProtocolClient::connect;
  bool connect(std::uint16_t port, std::chrono::milliseconds timeout) override;

  void send(const net::Operation& op) override;  // on its table's channel; reliable on the reliable channel
  // One whole message exactly as given (a header byte and a packet, or anything else).
  void send_message(std::vector<std::uint8_t> message, bool text = false);
  void disconnect() override;  // a close frame (1000), then waits for the service's

  // The status code of the service's close frame (0: none came).
  int close_code() const { return close_code_; }
  // Header bytes of the messages received, in order.
  const std::vector<std::uint8_t>& headers() const { return headers_; }

 private:
  struct Impl;
  friend struct Impl;
  void service(std::chrono::milliseconds timeout) override;
  bool transport_open() const override;

  std::unique_ptr<Impl> impl_;
  int close_code_ = 0;
  std::vector<std::uint8_t> headers_;
};

}  // namespace bb::test

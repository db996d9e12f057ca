#pragma once
// A bare protocol client over ENet for tests: sends operations (or any bytes) on the game's
// channels and collects the events the service sends back (ProtocolClient's queue and waits).

#include <chrono>
#include <cstdint>
#include <vector>

#include "tests/support/net/protocol_client.hpp"

namespace bb::test {

class RawClient : public ProtocolClient {
 public:
  RawClient();
  ~RawClient() override;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  using ProtocolClient::connect;
  bool connect(std::uint16_t port, std::chrono::milliseconds timeout) override;
  void send(const net::Operation& op) override;
  void send_raw(std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable = true);
  void disconnect() override;

  // The value the service closed the transport connection with (a net::DisconnectCause).
  std::uint32_t disconnect_data() const { return disconnect_data_; }

 private:
  void service(std::chrono::milliseconds timeout) override;

  void* host_ = nullptr;
  void* peer_ = nullptr;
  std::uint32_t disconnect_data_ = 0;
};

}  // namespace bb::test

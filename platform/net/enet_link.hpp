#pragma once
// Internal: the client's ENet connection to the room service (desktop builds).

#include <memory>

#include "platform/net/link.hpp"

namespace bb::net_detail {

class EnetLink final : public Link {
 public:
  EnetLink();
  ~EnetLink() override;  // drops the connection without a goodbye
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // "host:port"; false when the address is not of that form or does not resolve, or no host
  // can be made. Sends given to send_at go from the link's own sender thread at their time, so
  // the host is used under a lock.
  bool connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) override;
  bool active() const override;
  void send(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  void send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  void send_at(double when, std::vector<Outgoing> packets) override;
  void poll(std::vector<Incoming>& out) override;
  void flush() override;
  void disconnect() override;
  void disconnect_now() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::net_detail

#pragma once
// Internal: the client's ENet connection to the room service (desktop builds). Sends given to
// send_at go from the link's own sender thread at their time, so the host is used under a lock.
// A host name is looked up on a thread of its own, so a name server that never answers cannot
// hold up the frame.

#include <memory>

#include "platform/net/link.hpp"

namespace bb::net_detail {

class EnetLink final : public Link {
 public:
  EnetLink();
  ~EnetLink() override;  // drops the connection without a goodbye
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // The system's resolver unless replaced (tests).
  void set_resolver(Resolver resolver);

  // "host:port". A numeric IPv4 host connects at once; a name is looked up first, and poll()
  // reports `failed` when it has no address or gave none within timeout_ms. False (with the
  // reason in `error`) when the address is not of that form, no host can be made, or earlier
  // lookups that passed their time limit are still unanswered (so an unanswering name server
  // cannot pile up threads).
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

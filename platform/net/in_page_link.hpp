#pragma once
// Internal: the link to a room service running in the same page (or process), over a LocalPipe
// that the application's embedded service hands out. Looking for input runs the service first,
// so what was sent in one frame is answered by the next.

#include <functional>
#include <memory>

#include "platform/net/link.hpp"

namespace bb::net_detail {

class InPageLink final : public Link {
 public:
  explicit InPageLink(std::function<std::shared_ptr<net::LocalPipe>()> open_pipe);
  ~InPageLink() override;

  // The address is not read: the pipe comes from the function given. False when it gives none.
  bool connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) override;
  bool active() const override;
  void send(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  void send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) override;
  // In memory there is nothing to wait for: the batch is handed over at once.
  void send_at(double when, std::vector<Outgoing> packets) override;
  void poll(std::vector<Incoming>& out) override;
  void flush() override {}
  void disconnect() override;
  void disconnect_now() override;

 private:
  std::function<std::shared_ptr<net::LocalPipe>()> open_pipe_;
  std::shared_ptr<net::LocalPipe> pipe_;
  bool announce_ = false;  // `connected` not yet reported
};

}  // namespace bb::net_detail

#pragma once
// Internal: the client's one ENet connection to the room service. Single-threaded: every call
// comes from the engine's main thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb::net_detail {

class EnetLink {
 public:
  struct Incoming {
    enum class Kind { connected, disconnected, data } kind;
    std::uint8_t channel = 0;
    std::vector<std::uint8_t> bytes;
  };

  EnetLink();
  ~EnetLink();  // drops the connection without a goodbye
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // Starts connecting to "host:port". False (with the reason in `error`) when the address is not
  // of that form or does not resolve, or no host can be made.
  bool connect(std::string_view address, std::uint32_t timeout_ms, std::string& error);
  bool active() const;

  // Queues one packet; reliable on the reliable channel, unreliable sequenced on the state one.
  void send(std::uint8_t channel, std::span<const std::uint8_t> bytes);
  // Queues one packet that is never resent nor acknowledged, in order on its channel.
  void send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes);
  // Services the host without waiting and appends what happened.
  void poll(std::vector<Incoming>& out);
  void flush();

  // Asks for an orderly end; a `disconnected` comes once the service agreed (or after a while).
  void disconnect();
  // Ends at once: the service hears of it when its own time-out fires or when the goodbye
  // datagram arrives.
  void disconnect_now();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::net_detail

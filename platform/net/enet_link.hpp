#pragma once
// Internal: the client's one ENet connection to the room service. Every call comes from the
// engine's main thread; the link's own sender thread sends the batches given to send_at at their
// time, so the host is used under a lock.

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

  struct Outgoing {
    std::uint8_t channel = 0;
    bool reliable = false;
    std::vector<std::uint8_t> bytes;
  };
  // Sends `packets`, in order and in as few datagrams as they fit, at `when` (seconds of the
  // steady clock): from the sender thread, so that the send is not held to the end of a frame.
  // A batch whose time has come goes at once. Batches keep their order, and anything sent by the
  // other calls waits for the batches given before it (they go at once then).
  void send_at(double when, std::vector<Outgoing> packets);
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

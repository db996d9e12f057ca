#pragma once
// Internal: the client's one ENet connection to the room service. Every call comes from the
// engine's main thread; the link's own sender thread sends the batches given to send_at at their
// time, so the host is used under a lock. A host name is looked up on a thread of its own, so a
// name server that never answers cannot hold up the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb::net_detail {

class EnetLink {
 public:
  struct Incoming {
    // failed: the attempt ended before the transport was asked to connect (the host name has no
    // address, its lookup passed the attempt's time limit, or no host could be made).
    enum class Kind { connected, disconnected, data, failed } kind;
    std::uint8_t channel = 0;
    std::vector<std::uint8_t> bytes;
    std::string why = {};    // failed: what went wrong, for the log
    bool timed_out = false;  // failed: the lookup did not answer in time
  };

  // Looks up a host name's IPv4 address, as text ("a.b.c.d"); nothing when the name has none.
  // Called on a thread of its own and may block for as long as it likes.
  using Resolver = std::function<std::optional<std::string>(const std::string& host)>;

  EnetLink();
  ~EnetLink();  // drops the connection without a goodbye
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // The system's resolver unless replaced (tests).
  void set_resolver(Resolver resolver);

  // Starts connecting to "host:port". A numeric IPv4 host connects at once; a name is looked up
  // first, and poll() reports `failed` when it has no address or gave none within timeout_ms.
  // False (with the reason in `error`) when the address is not of that form, no host can be
  // made, or earlier lookups that passed their time limit are still unanswered (so an unanswering
  // name server cannot pile up threads).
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

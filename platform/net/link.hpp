#pragma once
// Internal: the client's one connection to the room service, whatever carries it: ENet over UDP
// (desktop), a WebSocket (the browser build) or the room service inside the same page (the
// browser build offline). Every call comes from the engine's main thread.
//
// Packets are the transport packets of the protocol: each is delivered whole, in order on its
// channel; a reliable one is never lost, an unreliable one may be (and a newer one on the state
// channel may replace it while it waits).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb::net {
struct LocalPipe;
}

namespace bb::net_detail {

// Looks up a host name's IPv4 address, as text ("a.b.c.d"); nothing when the name has none.
// Called on a thread of its own and may block for as long as it likes.
using Resolver = std::function<std::optional<std::string>(const std::string& host)>;

class Link {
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
  struct Outgoing {
    std::uint8_t channel = 0;
    bool reliable = false;
    std::vector<std::uint8_t> bytes;
  };

  virtual ~Link() = default;  // drops the connection without a goodbye

  // Starts connecting to `address` (its form is the link's own). False, with the reason in
  // `error`, when the address is not of that form or the attempt cannot start.
  virtual bool connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) = 0;
  virtual bool active() const = 0;

  // Queues one packet; reliable on the reliable channel, unreliable sequenced on the state one.
  virtual void send(std::uint8_t channel, std::span<const std::uint8_t> bytes) = 0;
  // Queues one packet that is never resent nor acknowledged, in order on its channel.
  virtual void send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) = 0;
  // Sends `packets`, in order and in as few datagrams as they fit, at `when` (seconds of the
  // steady clock), not held to the end of a frame. A batch whose time has come goes at once.
  // Batches keep their order, and anything sent by the other calls waits for the batches given
  // before it (they go at once then).
  virtual void send_at(double when, std::vector<Outgoing> packets) = 0;
  // Takes what has happened since the last call, without waiting.
  virtual void poll(std::vector<Incoming>& out) = 0;
  virtual void flush() = 0;

  // Asks for an orderly end; a `disconnected` comes once the service agreed (or after a while).
  virtual void disconnect() = 0;
  // Ends at once: the service hears of it when its own time-out fires or the goodbye arrives.
  virtual void disconnect_now() = 0;
};

// The link for a region's address: "embedded" (with `open_pipe`: the room service in this page),
// "ws://host:port/path" or "wss://..." (a WebSocket; the browser build only), or "host:port"
// (ENet on desktop, a WebSocket to that address in the browser). `resolve_host` looks up host
// names for ENet (empty: the system's resolver). Null, with the reason in `error`, when this
// build cannot reach such an address.
std::unique_ptr<Link> make_link(std::string_view address,
                                const std::function<std::shared_ptr<net::LocalPipe>()>& open_pipe,
                                const Resolver& resolve_host, std::string& error);

}  // namespace bb::net_detail

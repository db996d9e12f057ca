#pragma once
// The room service's WebSocket port, for browser players: a libwebsockets server on a thread of
// its own (Debian's build cannot be driven from another poll loop). One binary message carries
// one transport packet behind a header byte naming its channel and reliability
// (docs/protocol.md, "WebSocket"). It knows nothing of the room rules: what arrives is handed to
// the service thread through a queue and the service's wake-up, and the service thread's sends
// come back the same way (WsTransport is that side).
//
// What it checks itself, before the rules see anything: the framing (a bad message closes the
// connection with 1002, a too large one with 1009), how long the upgrade may take, how many TCP
// connections there are in all, and how many one address holds (and of those, not yet upgraded).
//
// Threads: start/stop and the "service thread" calls below come from one thread; everything else
// runs on the listener's own.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb::service {

// The key a peer's address counts under for the per-address caps. An IPv4 address (also one
// mapped into IPv6) keys as the 32-bit value ENet reports for it, so that a player's UDP and
// WebSocket connections share one allowance. An IPv6 address keys by its /64 prefix, the block one
// subscriber is given (per whole address, one household could take every slot); unicast prefixes
// (2000::/3) are far above every IPv4 key.
std::uint64_t address_key(const sockaddr_storage& address);
// The peer's address as text, for logs ("203.0.113.5", "2001:db8::1").
std::string address_text(const sockaddr_storage& address);
// An IPv4 or IPv6 address from text (no port), or nothing.
std::optional<sockaddr_storage> parse_address(std::string_view text);

struct WsOptions {
  std::uint16_t port = 0;  // 0: any free port
  std::string bind;        // empty or "0.0.0.0": every interface, IPv4 and IPv6
  // PEM files; both given: wss:// only (a page served over https may only open wss://).
  std::string cert_file;
  std::string key_file;
  std::size_t max_connections = 4095;  // TCP connections at once, upgraded or not
  std::size_t max_connections_per_address = 64;
  std::size_t max_pending_per_address = 8;  // of those, not yet upgraded
  // The upgrade must be done this long after the TCP connection was accepted; the short one
  // applies while the connection table is at least 90% full.
  double handshake_timeout_s = 5;
  double busy_handshake_timeout_s = 1;
  // Bytes received from one connection and not yet taken by the service thread; a client that
  // floods faster than the service reads is closed (1008).
  std::size_t max_waiting_bytes = 1024 * 1024;
  // Reverse proxies in front (exact addresses). A connection from one counts under the address
  // the proxy appended last to X-Forwarded-For; its own connections are not capped per address.
  std::vector<sockaddr_storage> trusted_proxies;
};

// One upgraded connection, as both threads see it.
struct WsConnection {
  std::uint64_t id = 0;
  std::uint64_t address = 0;  // address_key of the peer (the forwarded one behind a trusted proxy)
  std::string address_text;
  // Handed to the listener by the service thread and not yet written to the socket.
  std::atomic<std::size_t> queued_bytes{0};
  std::atomic<std::size_t> queued_packets{0};
  // Received and not yet taken by the service thread.
  std::atomic<std::size_t> waiting_bytes{0};
};

struct WsArrival {
  enum class Kind : std::uint8_t { opened, packet, closed };
  Kind kind = Kind::packet;
  std::shared_ptr<WsConnection> connection;
  std::uint8_t channel = 0;         // packet
  std::vector<std::uint8_t> bytes;  // packet: the transport packet, without the header byte
};

// Totals since start (the gauges: now).
struct WsCounters {
  std::size_t connections = 0;  // upgraded connections open
  std::uint64_t messages_in = 0;
  std::uint64_t bytes_in = 0;  // message payloads, header bytes included
  std::uint64_t messages_out = 0;
  std::uint64_t bytes_out = 0;            // written to sockets
  std::uint64_t refused_connections = 0;  // TCP connections over the caps, closed at accept
  std::uint64_t handshake_timeouts = 0;   // closed before they finished the upgrade
  std::uint64_t bad_frames = 0;           // closed for their framing, size or flooding
  std::uint64_t state_replaced = 0;       // state packets dropped unsent for a newer one
  std::size_t queued_bytes = 0;           // handed over, not yet written, all connections
};

// Why the service closes a connection.
enum class WsClose : std::uint8_t {
  after_sending,  // once what was handed over before has been written (1000)
  at_once,        // its queue is dropped and the socket closed now (a receiver too far behind)
};

class WsListener {
 public:
  // `wake` is called from the listener's thread when the arrival queue turns non-empty, and when
  // a connection is refused or expires (so that the service publishes its counters).
  WsListener(WsOptions options, std::function<void()> wake);
  ~WsListener();  // stops
  WsListener(const WsListener&) = delete;
  WsListener& operator=(const WsListener&) = delete;

  // Listens and starts its thread; false, with why, when it cannot (address in use, bad
  // certificate or key).
  bool start(std::string* why);
  void stop();                 // closes every connection
  std::uint16_t port() const;  // the bound port once started
  bool tls() const;

  // ---- service thread ----
  // Appends everything that arrived since the last call, in arrival order.
  void take_arrivals(std::vector<WsArrival>& out);
  // Queues one packet for the connection; it goes to the listener at hand_over(). An unreliable
  // packet replaces the unreliable ones handed over in earlier hand-overs that still wait unsent
  // (a newer state packet supersedes them).
  void send(WsConnection& connection, std::uint8_t channel, bool reliable, std::span<const std::uint8_t> packet);
  void close(WsConnection& connection, WsClose how);
  void hand_over();
  WsCounters counters() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

#pragma once
// What a running service has done, for the load line, tests and benchmarks.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/net/protocol/faults.hpp"

namespace bb::service {

// Upper bounds (milliseconds) of the relay hold histogram's buckets; one more counts the rest.
inline constexpr std::array<double, 8> relay_hold_bucket_ms{1, 2, 5, 8, 10, 15, 25, 50};

struct ServiceStats {
  std::size_t rooms = 0;
  std::size_t players = 0;              // connections that said hello
  std::size_t connections = 0;          // ENet peers connected
  std::uint64_t state_entries_in = 0;   // accepted state entries from owners
  std::uint64_t state_entries_out = 0;  // entries written to receivers
  std::uint64_t packets_out = 0;        // packets handed to ENet
  std::uint64_t state_packets_out = 0;  // of which state (each a datagram of its own)
  std::uint64_t disconnected_for_faults = 0;
  std::uint64_t disconnected_for_backlog = 0;  // receivers that fell too far behind
  std::uint64_t refused_connections = 0;       // over an address's connection caps, told ServerFull
  // Connections silent past their round trip (no hello) closed to make room for a newcomer.
  std::uint64_t silent_evicted = 0;
  // The transport handshake (Server): connections in it now; connect requests ignored because
  // the address held its share of waiting connections, or because the table was full and nothing
  // could make room; handshakes given up after handshake_timeout_s, or reset to make room.
  std::size_t handshakes = 0;
  std::uint64_t connects_refused_address = 0;
  std::uint64_t connects_refused_full = 0;
  std::uint64_t handshakes_expired = 0;
  std::uint64_t handshakes_evicted = 0;
  std::size_t queued_bytes = 0;            // held by the transport for all receivers (Server)
  std::uint64_t redirects = 0;             // random joins sent to another process of the fleet
  std::uint64_t redirects_unsendable = 0;  // ... that the protocol could not carry: placed here
  std::uint64_t datagrams_in = 0;          // transport totals, from the host
  std::uint64_t bytes_in = 0;
  std::uint64_t datagrams_out = 0;
  std::uint64_t bytes_out = 0;
  std::uint64_t service_passes = 0;  // passes of the service thread's loop, each a wake-up (Server)
  // How long rooms' state waited in the service before release, by relay_hold_bucket_ms.
  std::array<std::uint64_t, relay_hold_bucket_ms.size() + 1> relay_hold{};
  double relay_hold_sum_ms = 0;
  std::array<std::uint64_t, net::fault_count> dropped{};  // by reason
  // The WebSocket port (browser players), apart from the UDP figures above; their sessions count
  // in players and connections too. Bytes are whole messages, header byte included.
  std::size_t ws_connections = 0;  // upgraded connections open
  std::size_t ws_players = 0;      // of those, said hello
  std::uint64_t ws_messages_in = 0;
  std::uint64_t ws_bytes_in = 0;
  std::uint64_t ws_messages_out = 0;
  std::uint64_t ws_bytes_out = 0;            // written to sockets
  std::uint64_t ws_refused_connections = 0;  // TCP connections over the caps, closed at accept
  std::uint64_t ws_handshake_timeouts = 0;   // closed before they finished the upgrade
  std::uint64_t ws_bad_frames = 0;           // closed for a bad message (1002, 1009) or flooding
  std::uint64_t ws_state_replaced = 0;       // state packets dropped unsent for a newer one

  std::uint64_t dropped_for(net::Fault reason) const { return dropped[static_cast<std::size_t>(reason)]; }
  std::uint64_t dropped_total() const {
    std::uint64_t n = 0;
    for (auto d : dropped) n += d;
    return n;
  }
};

}  // namespace bb::service

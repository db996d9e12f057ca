#pragma once
// Whether the other processes of the region answer at the addresses their entries give, so that
// no player is sent where nothing answers (a process that died a moment ago, or an entry naming
// an address where nothing of ours listens). The check is the transport's own handshake with the
// address, closed again as soon as it is made: what a player's connection would do first. A
// process's WebSocket address is checked with a TCP connection to it, closed before any upgrade:
// what a browser opens first (a proxy's, when one is published; TLS and the upgrade are not tried).
// Runs on the directory's thread; every wait ends at its deadline or at a stop.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "service/fleet/fleet_view.hpp"

namespace bb::service {

class FleetProbe {
 public:
  using Clock = std::chrono::steady_clock;
  struct Config {
    std::chrono::milliseconds valid_for{3000};  // an answer counts this long
    std::size_t max_per_round = 32;             // addresses checked in one round (the stalest first)
  };
  explicit FleetProbe(Config config);
  ~FleetProbe();
  FleetProbe(const FleetProbe&) = delete;
  FleetProbe& operator=(const FleetProbe&) = delete;

  // Checks the addresses of the processes in `view` that a player could be sent to (not
  // `self_id`, not draining), until `deadline` or until `wake_fd` turns readable.
  void check(const FleetView& view, const std::string& self_id, Clock::time_point deadline, int wake_fd);
  // Marks each process of `view` that answered within valid_for (`FleetProcess::answered`, and
  // `ws_answered` for its WebSocket address).
  void mark(FleetView& view) const;

  // Checks that got no answer in time (or whose name did not resolve). Safe from any thread.
  std::uint64_t unanswered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

#pragma once
// The region's shared room directory, kept in a Redis server: each process registers itself
// and its open rooms under keys that expire unless renewed, and reads everyone else's back.
// All Redis traffic runs on the directory's own thread, so a slow or absent directory never
// stalls the service: publish() and view() only swap data under a lock. Every exchange with
// Redis has a deadline and a size cap, and stop() ends the thread within about a second whatever
// Redis does. Entries read back are checked (fleet_entry.hpp) and only fresh ones are kept; the
// other processes' addresses are checked too (fleet_probe.hpp).
//
//   RoomDirectory dir({.address = *parse_redis_url("redis://10.0.0.5:6379", &why), .region = "eu"});
//   dir.start();
//   dir.publish(self);            // latest wins; sent at the next heartbeat
//   FleetView fleet = dir.view(); // everyone, as of the last refresh
//   dir.stop();                   // removes this process's entries

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/fleet/fleet_view.hpp"
#include "service/fleet/redis_link.hpp"

namespace bb::service {

struct DirectoryConfig {
  RedisAddress address;
  std::string region = "eu";                  // keys are per region: "bb:<region>:..."
  std::chrono::milliseconds heartbeat{1000};  // publish and refresh this often
  std::chrono::seconds expiry{5};             // entries vanish this long after the last heartbeat
  // An entry not renewed for this long is taken for a process that has stopped, and left out.
  std::chrono::milliseconds stale_after{3000};
  std::chrono::milliseconds io_timeout{500};  // per Redis exchange, connecting included
  std::size_t max_entries = 256;              // entries read per refresh; beyond, the rest is left out
  bool check_addresses = true;                // check that the others answer where they say (FleetProbe)
};

// What the directory refused or could not confirm, for the metrics.
struct DirectoryCounters {
  std::uint64_t errors = 0;              // failed exchanges with Redis
  std::uint64_t refused_entries = 0;     // malformed, too large, or out of range (fleet_entry.hpp)
  std::uint64_t stale_entries = 0;       // not renewed lately, or set to outlive their process
  std::uint64_t over_cap_refreshes = 0;  // refreshes that found more than max_entries entries
  std::uint64_t unanswered = 0;          // address checks that got no answer
};

class RoomDirectory {
 public:
  explicit RoomDirectory(DirectoryConfig config);
  ~RoomDirectory();  // stops
  RoomDirectory(const RoomDirectory&) = delete;
  RoomDirectory& operator=(const RoomDirectory&) = delete;

  void start();
  // Removes this process's entries (when the directory answers within io_timeout) and ends the
  // thread.
  void stop();

  // What this process is now; the id names its entries. Safe from any thread.
  void publish(FleetProcess self);
  // The region's processes as of the last successful refresh; empty until the first.
  FleetView view() const;
  // Goes up whenever view() changes, so that a caller need not copy an unchanged view.
  std::uint64_t view_version() const;

  // Whether the last exchange with Redis worked (readiness), and how many have failed.
  bool healthy() const;
  std::uint64_t errors() const;
  DirectoryCounters counters() const;
  // Completed publish-and-refresh rounds (tests wait on it).
  std::uint64_t rounds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

#pragma once
// The region's shared room directory, kept in a Redis server: each process registers itself
// and its open rooms under keys that expire unless renewed, and reads everyone else's back.
// All Redis traffic runs on the directory's own thread, so a slow or absent directory never
// stalls the service: publish() and view() only swap data under a lock.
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

namespace bb::service {

struct RedisAddress {
  std::string host;
  std::uint16_t port = 6379;
};

// A decimal port, 1..65535, and nothing else in `text`; nothing otherwise.
std::optional<std::uint16_t> parse_port(std::string_view text);

// "redis://HOST[:PORT]" (PORT 1..65535, default 6379). Anything else is an error, with why.
std::optional<RedisAddress> parse_redis_url(std::string_view url, std::string* why);

struct DirectoryConfig {
  RedisAddress address;
  std::string region = "eu";   // keys are per region: "bb:<region>:..."
  std::chrono::milliseconds heartbeat{1000};  // publish and refresh this often
  std::chrono::seconds expiry{5};             // entries vanish this long after the last heartbeat
  std::chrono::milliseconds io_timeout{500};  // per Redis command and connect
};

class RoomDirectory {
 public:
  explicit RoomDirectory(DirectoryConfig config);
  ~RoomDirectory();  // stops
  RoomDirectory(const RoomDirectory&) = delete;
  RoomDirectory& operator=(const RoomDirectory&) = delete;

  void start();
  // Removes this process's entries (when the directory is reachable) and ends the thread.
  void stop();

  // What this process is now; the id names its entries. Safe from any thread.
  void publish(FleetProcess self);
  // The region's processes as of the last successful refresh; empty until the first.
  FleetView view() const;

  // Whether the last exchange with Redis worked (readiness), and how many have failed.
  bool healthy() const;
  std::uint64_t errors() const;
  // Completed publish-and-refresh rounds (tests wait on it).
  std::uint64_t rounds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

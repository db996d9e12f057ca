#pragma once
// A real redis-server for tests: started on a free loopback port with nothing saved to disk,
// stopped (SIGKILL) when the object goes. Its address is "redis://127.0.0.1:<port>" (with
// ":PASSWORD@" when it was started with a password it requires).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bb::test {

class RedisProcess {
 public:
  // Starts at once on a free port, or on `port` when given (to bring a stopped one back); with a
  // password, clients must authenticate with it.
  explicit RedisProcess(std::uint16_t port = 0, std::string password = {});
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  std::string url() const;  // with the password, when there is one
  std::string url_without_password() const;
  void stop();

  // Runs one command (as the test's own client); false when it fails or Redis answers an error.
  bool command(const std::vector<std::string>& argv) const;

  // A free TCP port on 127.0.0.1 (nothing listens there when this returns).
  static std::uint16_t free_port();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string password_;
};

// A directory entry written straight into Redis, renewed twice a second with a 5 s expiry as a
// live process's would be (or once, never to expire), and removed when the object goes: what
// anyone who can write to the directory can make the region read.
class ForgedEntry {
 public:
  ForgedEntry(const RedisProcess& redis, std::string key, std::string value, bool expires = true);
  ~ForgedEntry();
  ForgedEntry(const ForgedEntry&) = delete;
  ForgedEntry& operator=(const ForgedEntry&) = delete;

 private:
  const RedisProcess& redis_;
  std::string key_;
  std::string value_;
  bool expires_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bb::test

#pragma once
// A real redis-server for tests: started on a free loopback port with nothing saved to disk,
// stopped (SIGKILL) when the object goes. Its address is "redis://127.0.0.1:<port>".

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace bb::test {

class RedisProcess {
 public:
  // Starts at once on a free port, or on `port` when given (to bring a stopped one back).
  explicit RedisProcess(std::uint16_t port = 0);
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  std::string url() const;
  void stop();

  // A free TCP port on 127.0.0.1 (nothing listens there when this returns).
  static std::uint16_t free_port();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace bb::test

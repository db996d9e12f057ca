#pragma once
// A UDP port on 127.0.0.1 that reads nothing and answers nothing while the object lives: an
// address that never answers, which no other test's service can take meanwhile. release() frees
// it, for a service of the test's own to take that port.

#include <cstdint>
#include <string>

namespace bb::test {

class SilentUdpPort {
 public:
  SilentUdpPort();
  ~SilentUdpPort();
  SilentUdpPort(const SilentUdpPort&) = delete;
  SilentUdpPort& operator=(const SilentUdpPort&) = delete;

  std::uint16_t port() const { return port_; }  // 0 when no port could be bound
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Closes the socket; returns the port it held.
  std::uint16_t release();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace bb::test

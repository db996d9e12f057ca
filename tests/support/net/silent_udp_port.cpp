/*
 * Binds a loopback UDP socket to a port the kernel picks and never reads it, so senders get
 * neither reply nor refusal.
 */
#include "tests/support/net/silent_udp_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bb::test {

SilentUdpPort::SilentUdpPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port_ = ntohs(addr.sin_port);
}

SilentUdpPort::~SilentUdpPort() { release(); }

std::uint16_t SilentUdpPort::release() {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1 a second release(), or the destructor's, closes nothing and port_ stays known.
  fd_ = -1;
  return port_;
}

}  // namespace bb::test

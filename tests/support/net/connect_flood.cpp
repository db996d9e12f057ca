#include "tests/support/net/connect_flood.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <thread>

#include "platform/net/protocol/limits.hpp"

namespace bb::test {

namespace {

// What a transport client sends first: the header with its sent time, the checksum, and one
// connect command.
std::vector<std::uint8_t> connect_request(std::uint32_t connect_id) {
  std::vector<std::uint8_t> d(sizeof(ENetProtocolHeader) + sizeof(enet_uint32) + sizeof(ENetProtocolConnect));
  ENetProtocolHeader header{};
  header.peerID = htons(unsigned(ENET_PROTOCOL_MAXIMUM_PEER_ID) | unsigned(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
  header.sentTime = htons(std::uint16_t(enet_time_get()));
  ENetProtocolConnect c{};
  c.header.command = unsigned(ENET_PROTOCOL_COMMAND_CONNECT) | unsigned(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = htons(1);
  c.incomingSessionID = c.outgoingSessionID = 0xFF;
  c.mtu = htonl(ENET_HOST_DEFAULT_MTU);
  c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  c.channelCount = htonl(net::channel_count);
  c.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  c.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  c.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  c.connectID = connect_id;
  std::memcpy(d.data(), &header, sizeof header);
  std::memcpy(d.data() + sizeof header + sizeof(enet_uint32), &c, sizeof c);
  // The checksum covers the datagram with its own field zero (there is no connection id yet).
  ENetBuffer whole{d.data(), d.size()};
  const enet_uint32 checksum = enet_crc32(&whole, 1);
  std::memcpy(d.data() + sizeof header, &checksum, sizeof checksum);
  return d;
}

// The connect id that a datagram's verify-connect command answers, if it holds one.
std::optional<std::uint32_t> answered_request(std::span<const std::uint8_t> d) {
  if (d.size() < 2) return std::nullopt;
  const unsigned flags = unsigned(d[0]) << 8 | d[1];
  std::size_t at = ((flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : 2) +
                   sizeof(enet_uint32);
  while (at < d.size()) {
    const std::uint8_t command = d[at];
    const std::size_t size = enet_protocol_command_size(command);
    if (size == 0 || at + size > d.size()) return std::nullopt;
    if ((command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
      ENetProtocolVerifyConnect v;
      std::memcpy(&v, d.data() + at, sizeof v);
      const std::uint32_t id = v.connectID;
      return id;
    }
    at += size;
  }
  return std::nullopt;
}

}  // namespace

ConnectFlood::ConnectFlood(std::uint16_t port, int addresses, const std::string& first) : port_(port) {
  in_addr base{};
  ok_ = inet_pton(AF_INET, first.c_str(), &base) == 1;
  for (int i = 0; i < addresses && ok_; ++i) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(ntohl(base.s_addr) + std::uint32_t(i));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) ok_ = false;
    if (fd >= 0) sockets_.push_back(fd);
  }
}

ConnectFlood::~ConnectFlood() {
  for (int fd : sockets_) ::close(fd);
}

void ConnectFlood::send(int count) {
  if (sockets_.empty()) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; ++i) {
    const auto request = connect_request(next_id_++);
    const int fd = sockets_[next_socket_++ % sockets_.size()];
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) {
      ++sent_;
      bytes_sent_ += request.size();
    }
  }
}

void ConnectFlood::drain() {
  std::uint8_t buffer[2048];
  for (int fd : sockets_) {
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      bytes_back_ += std::size_t(n);
      if (auto id = answered_request({buffer, std::size_t(n)})) ++answers_[*id];
    }
  }
}

void ConnectFlood::run(int per_second, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long long done = 0;
  while (!stop) {
    const auto due = static_cast<long long>(std::chrono::duration<double>(Clock::now() - start).count() * per_second);
    send(int(due - done));
    done = due;
    drain();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

int ConnectFlood::most_answers_to_one_request() const {
  int most = 0;
  for (const auto& [id, n] : answers_) most = std::max(most, n);
  return most;
}

}  // namespace bb::test

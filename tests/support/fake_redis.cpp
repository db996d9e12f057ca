#include "tests/support/fake_redis.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

namespace bb::test {

namespace {

using Clock = std::chrono::steady_clock;

// One command from the front of `in` (an array of bulk strings), consumed; nothing until whole.
std::optional<std::vector<std::string>> take_command(std::string& in) {
  std::size_t pos = 0;
  auto line = [&]() -> std::optional<std::string> {
    const auto end = in.find("\r\n", pos);
    if (end == std::string::npos) return std::nullopt;
    std::string l = in.substr(pos, end - pos);
    pos = end + 2;
    return l;
  };
  const auto head = line();
  if (!head || head->empty() || (*head)[0] != '*') return std::nullopt;
  const long n = std::stol(head->substr(1));
  std::vector<std::string> out;
  for (long i = 0; i < n; ++i) {
    const auto size_line = line();
    if (!size_line || size_line->empty() || (*size_line)[0] != '$') return std::nullopt;
    const auto size = static_cast<std::size_t>(std::stol(size_line->substr(1)));
    if (in.size() < pos + size + 2) return std::nullopt;
    out.push_back(in.substr(pos, size));
    pos += size + 2;
  }
  in.erase(0, pos);
  if (!out.empty())
    std::transform(out[0].begin(), out[0].end(), out[0].begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

struct Client {
  int fd = -1;
  std::string in;
  std::string out;
  bool trickle = false;
  bool silent = false;
  Clock::time_point next_byte{};
};

}  // namespace

std::string FakeRedis::bulk(const std::string& s) { return "$" + std::to_string(s.size()) + "\r\n" + s + "\r\n"; }

std::string FakeRedis::array(const std::vector<std::string>& items) {
  std::string out = "*" + std::to_string(items.size()) + "\r\n";
  for (const auto& i : items) out += i;
  return out;
}

FakeRedis::FakeRedis(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::perror("fake redis: bind");
  ::listen(listen_fd_, 16);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { serve(); });
}

FakeRedis::~FakeRedis() {
  stop_ = true;
  const std::uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) {}
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
}

std::size_t FakeRedis::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(name);
  return it == counts_.end() ? 0 : it->second;
}

void FakeRedis::serve() {
  std::vector<Client> clients;
  while (!stop_) {
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    for (auto& c : clients)
      fds.push_back({c.fd, static_cast<short>(POLLIN | (!c.out.empty() && !c.trickle ? POLLOUT : 0)), 0});
    ::poll(fds.data(), fds.size(), 20);
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) clients.emplace_back().fd = fd;
    }
    const auto now = Clock::now();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      if (i + 2 < fds.size() && (fds[i + 2].revents & POLLIN) != 0) {
        char buffer[65536];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          continue;
        }
        c.in.append(buffer, static_cast<std::size_t>(n));
        while (!c.silent) {
          auto command = take_command(c.in);
          if (!command) break;
          {
            std::lock_guard lock(mutex_);
            ++counts_[command->empty() ? std::string() : command->front()];
          }
          const Answer a = handler_(*command);
          c.silent = a.silent;
          c.trickle = c.trickle || a.trickle;
          c.out += a.bytes;
        }
      }
      if (c.out.empty()) continue;
      if (c.trickle) {
        if (now < c.next_byte) continue;
        if (::send(c.fd, c.out.data(), 1, MSG_NOSIGNAL) == 1) c.out.erase(0, 1);
        c.next_byte = now + std::chrono::milliseconds(100);
        continue;
      }
      const ssize_t n = ::send(c.fd, c.out.data(), std::min<std::size_t>(c.out.size(), 1 << 20),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ::close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
  for (auto& c : clients) ::close(c.fd);
}

}  // namespace bb::test

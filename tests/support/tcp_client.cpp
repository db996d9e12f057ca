/*
 * Drives a non-blocking loopback socket with poll, so that each wait has a time limit, and builds
 * a small HTTP request on top of it. A connection owns its descriptor, with -1 meaning none;
 * moving hands it over, and connecting again closes the previous one. An HTTP request connects,
 * sends, reads until the server closes, and only then splits the raw text into status, head and
 * body.
 */
#include "tests/support/tcp_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace bb::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative time-out as waiting without limit. A deadline
// already passed thus becomes a single check that does not wait.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TcpConnection::~TcpConnection() { close(); }

// Leaving -1 in the source keeps its destructor from closing the descriptor that now belongs to
// this object.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TcpConnection::connect(std::uint16_t port, std::chrono::milliseconds timeout) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable when the
    // attempt ends, whether it succeeded or not, so SO_ERROR must be read to tell a refusal from a
    // connection.
    if (errno != EINPROGRESS) return close(), false;
    pollfd p{fd_, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1 ||
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return close(), false;
  }
  return true;
}

bool TcpConnection::send(std::string_view bytes) {
  if (fd_ < 0) return false;
  // One deadline for the whole call: every wait for room uses up the same two seconds, however
  // many partial sends there are.
  const auto deadline = Clock::now() + 2s;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error return; without it SIGPIPE would by
    // default end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // The kernel may take only part of the data, so the sent prefix is dropped and the loop goes
      // on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The other end is not reading: wait a little for room, as a blocking client would.
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) != 1) return false;
      if ((p.revents & (POLLERR | POLLHUP)) != 0) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

std::optional<std::string> TcpConnection::read_until_closed(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  std::string out;
  char buffer[16384];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // Running out of time discards what was gathered, so a caller never mistakes a partial answer
    // for a complete one.
    if (::poll(&p, 1, remaining_ms(deadline)) != 1) return std::nullopt;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return out;  // closed, or reset after what it sent
  }
}

std::string TcpConnection::read_some(std::chrono::milliseconds timeout, std::size_t limit) {
  std::string out;
  if (fd_ < 0) return out;
  const auto deadline = Clock::now() + timeout;
  char buffer[16384];
  while (out.size() < limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) != 1) break;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Unlike read_until_closed, a close, an error or a time-out simply ends the reading, and
    // whatever has arrived is returned.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void TcpConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<HttpReply> parse_http_reply(const std::string& raw) {
  // Twelve characters are the least that hold a status: in "HTTP/1.1 200" the code starts at
  // offset 9 and takes three digits.
  if (!raw.starts_with("HTTP/1.") || raw.size() < 12) return std::nullopt;
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  HttpReply reply;
  reply.status = std::atoi(raw.c_str() + 9);
  // The head keeps the line end of its last header, and the body starts after the blank line. For
  // "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" the head ends in "A: b\r\n" and the body is "hi".
  reply.head = raw.substr(0, end + 2);
  reply.body = raw.substr(end + 4);
  return reply;
}

std::optional<HttpReply> http_request(std::uint16_t port, std::string_view method, std::string_view path,
                                      std::chrono::milliseconds timeout) {
  TcpConnection c;
  if (!c.connect(port, timeout)) return std::nullopt;
  std::string request(method);
  request += " ";
  request += path;
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (!c.send(request)) return std::nullopt;
  // The answer counts as complete only when the server closes the connection; one held open past
  // the time-out gives nothing.
  const auto raw = c.read_until_closed(timeout);
  if (!raw) return std::nullopt;
  return parse_http_reply(*raw);
}

}  // namespace bb::test

#pragma once
// Raw TCP on loopback for tests of the HTTP port: a connection that sends whatever bytes a test
// writes and reads what comes back with explicit time-outs, and a plain GET built on it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bb::test {

using namespace std::chrono_literals;

class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;

  bool connect(std::uint16_t port, std::chrono::milliseconds timeout = 2s);
  // False once the other end has closed or reset the connection (or it was never open).
  bool send(std::string_view bytes);
  // Everything received until the other end closes, or until `timeout`; nothing on a time-out.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds timeout = 5s);
  // Whatever has arrived within `timeout` (at most `limit` bytes), without waiting for the close.
  std::string read_some(std::chrono::milliseconds timeout, std::size_t limit = 1 << 20);
  void close();
  bool open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct HttpReply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Splits an answer into its status, head and body; nothing when it is not an HTTP/1.x answer.
std::optional<HttpReply> parse_http_reply(const std::string& raw);
// One request (GET or HEAD) on a fresh connection, answered before `timeout`.
std::optional<HttpReply> http_request(std::uint16_t port, std::string_view method, std::string_view path,
                                      std::chrono::milliseconds timeout = 5s);
inline std::optional<HttpReply> http_get(std::uint16_t port, std::string_view path,
                                         std::chrono::milliseconds timeout = 5s) {
  return http_request(port, "GET", path, timeout);
}

}  // namespace bb::test

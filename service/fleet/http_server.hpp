#pragma once
// A small HTTP/1.1 server for what an orchestrator and a metrics scraper ask: GET and HEAD of a
// few fixed paths, one request per connection, served by one poll loop on a thread of its own.
// Nothing a client sends can grow it: the request head has a size and a line cap, bodies are
// refused unread, a client has a deadline to finish its request and another to take the answer,
// and the connection table has a fixed size in which a new connection pushes out the oldest one
// still sending its request (of its own address first), so a flood of idle or slow connections
// never keeps a probe from being answered. Range requests are answered whole.
//
//   HttpServer http([](std::string_view path) -> std::optional<HttpResponse> { ... });
//   if (!http.start("127.0.0.1", 0, &why)) ...;   // port 0: any free port
//   http.stop();

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bb::service {

struct HttpLimits {
  std::size_t max_head_bytes = 8 * 1024;  // request line and headers, with their line ends
  std::size_t max_header_lines = 64;
  std::size_t max_connections = 64;  // open at once
  std::size_t max_connections_per_address = 16;
  std::chrono::milliseconds request_timeout{5000};   // from accept to the end of the request head
  std::chrono::milliseconds response_timeout{5000};  // to take the whole answer
};

// Why a connection was answered with an error or closed before it was answered.
enum class HttpRefusal {
  head_too_large,    // 431: request line and headers above max_head_bytes
  too_many_headers,  // 431: above max_header_lines
  body,              // 413: a request with a body (none is needed here)
  method,            // 405: anything but GET and HEAD
  malformed,         // 400: not an HTTP/1.x request line
  timed_out,         // the request (or the taking of the answer) took longer than allowed
  pushed_out,        // closed unanswered to make room for a newer connection
};
inline constexpr std::size_t http_refusal_count = 7;
std::string_view name_of(HttpRefusal refusal);

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
};

class HttpServer {
 public:
  // Runs on the server's thread with the request's path (without a query); nothing means 404.
  using Handler = std::function<std::optional<HttpResponse>(std::string_view path)>;
  explicit HttpServer(Handler handler, HttpLimits limits = {});
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on bind:port (an IPv4 address; port 0 picks one) and serves on a new thread. False,
  // with why, when the address cannot be bound.
  bool start(const std::string& bind, std::uint16_t port, std::string* why);
  void stop();
  std::uint16_t port() const;

  // Safe from any thread.
  std::array<std::uint64_t, http_refusal_count> refusals() const;
  std::uint64_t answered() const;  // requests answered by the handler (any status it gave)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

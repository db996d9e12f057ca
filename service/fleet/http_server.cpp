/*
 * Serves small HTTP answers from one thread that polls the listening socket, a wake-up descriptor
 * and the open connections. A connection moves from reading its request head, through writing one
 * answer, to lingering until the client closes or its time is up, with a new deadline for each
 * phase. Refusals take the same path with an error status, or close at once, and are counted by
 * reason. start opens the sockets and the thread; stop raises a flag, wakes the thread and joins
 * it. The connection list belongs to that thread, while the counters are atomic so that others can
 * read them.
 */
#include "service/fleet/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <thread>
#include <variant>
#include <vector>

#include "platform/core/log.hpp"

namespace bb::service {

std::string_view name_of(HttpRefusal refusal) {
  switch (refusal) {
    case HttpRefusal::head_too_large: return "head_too_large";
    case HttpRefusal::too_many_headers: return "too_many_headers";
    case HttpRefusal::body: return "body";
    case HttpRefusal::method: return "method";
    case HttpRefusal::malformed: return "malformed";
    case HttpRefusal::timed_out: return "timed_out";
    case HttpRefusal::pushed_out: return "pushed_out";
  }
  return "unknown";
}

namespace {

using Clock = std::chrono::steady_clock;

// After the answer, what the client still sends is read and thrown away for a moment before the
// socket is closed, so that closing with unread input (which resets the connection) does not
// destroy the answer on its way; a client that goes on sending past this is cut off.
constexpr std::size_t max_discarded_bytes = 64 * 1024;
// Time and bytes both limit the lingering; whichever runs out first closes the socket.
constexpr std::chrono::milliseconds linger_time{1000};

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

// Zero stands for no answer: refuse then closes the connection without writing.
int status_of(HttpRefusal refusal) {
  switch (refusal) {
    case HttpRefusal::head_too_large:
    case HttpRefusal::too_many_headers: return 431;
    case HttpRefusal::body: return 413;
    case HttpRefusal::method: return 405;
    case HttpRefusal::malformed: return 400;
    case HttpRefusal::timed_out: return 408;
    case HttpRefusal::pushed_out: return 0;
  }
  return 400;
}

bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal cannot run past the end of b. The casts are needed
  // because tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  // Lines are split at '\n' alone, so the '\r' of a CRLF ending is still at the back and is taken
  // off there.
  return s;
}

std::string render(int status, std::string_view content_type, std::string_view body, bool head_only,
                   std::string_view extra_headers = {}) {
  // extra_headers must be whole lines, each with its CRLF, because the blank line follows
  // directly. Content-Length gives the body's size for a HEAD request too, though no body is sent.
  std::string out = str("HTTP/1.1 ", status, " ", reason_phrase(status), "\r\nContent-Type: ", content_type,
                        "\r\nContent-Length: ", body.size(),
                        "\r\nAccept-Ranges: none\r\nCache-Control: no-store\r\nConnection: close\r\n", extra_headers,
                        "\r\n");
  if (!head_only) out += body;
  return out;
}

struct Request {
  bool head_only = false;
  std::string path;
};

// The request head (everything before the blank line), or the refusal it earns.
std::variant<Request, HttpRefusal> parse_head(std::string_view head) {
  const auto line_end = head.find('\n');
  const std::string_view request_line = trim(head.substr(0, line_end));
  const auto first_space = request_line.find(' ');
  const auto last_space = request_line.rfind(' ');
  // Two separate spaces are needed. In "GET / HTTP/1.1" they stand at 3 and 5, which leaves "/" as
  // the target; two spaces side by side leave it empty, which is refused below.
  if (first_space == std::string_view::npos || last_space == first_space) return HttpRefusal::malformed;
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line.substr(last_space + 1);
  // Eight characters means a single digit after "HTTP/1.".
  if (!version.starts_with("HTTP/1.") || version.size() != 8 || target.empty()) return HttpRefusal::malformed;
  Request request;
  if (method == "HEAD") {
    request.head_only = true;
  } else if (method != "GET") {
    // Judged after the form of the line, so a garbled request line earns 400 and only a
    // well-formed one can earn 405.
    return HttpRefusal::method;
  }
  // Only what says a body follows matters here; Range and everything else are ignored, so a
  // range request gets the whole answer once.
  std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 1);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      // The blank line that ends the head is part of what is passed in, and ends up here.
      if (trim(line).empty()) continue;
      return HttpRefusal::malformed;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (iequals(name, "transfer-encoding")) return HttpRefusal::body;
    // Compared as text: "0" alone says there is no body, and even "00" is refused.
    if (iequals(name, "content-length") && value != "0") return HttpRefusal::body;
  }
  // "/metrics?x=1" is looked up as "/metrics". The path is copied because the views point into the
  // connection's buffer, which is cleared before the answer goes out.
  request.path = std::string(target.substr(0, target.find('?')));
  return request;
}

std::string ip_text(std::uint32_t address_be) {
  // The "?" is what the log shows should the conversion write nothing.
  char text[INET_ADDRSTRLEN] = "?";
  in_addr a{address_be};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

// Once started, the server's thread alone touches `connections`; `stopping`, `refused` and
// `answered` cross threads and are atomic.
struct HttpServer::Impl {
  Handler handler;
  HttpLimits limits;
  int listen_fd = -1;
  int wake_fd = -1;
  std::uint16_t bound_port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::array<std::atomic<std::uint64_t>, http_refusal_count> refused{};
  std::atomic<std::uint64_t> answered{0};
  std::array<LogLimiter, http_refusal_count> log_limiters;

  // fd is -1 once the connection is closed; the record then waits in the list until the next
  // erase. `written` counts how much of `out` the socket has taken, so a partial send can go on
  // from there.
  struct Connection {
    enum class Phase { reading, writing, lingering };
    int fd = -1;
    std::uint32_t address = 0;  // network order
    Phase phase = Phase::reading;
    Clock::time_point deadline;
    std::string in;
    std::string out;
    std::size_t written = 0;
    std::size_t discarded = 0;
  };
  // Oldest first: the connection pushed out to make room is the oldest still reading.
  std::list<Connection> connections;

  // Each reason has its own counter and its own log limiter, so a flood of one kind does not
  // silence the log lines of another.
  void count(const Connection& c, HttpRefusal why) {
    const auto index = static_cast<std::size_t>(why);
    const std::uint64_t so_far = ++refused[index];
    if (log_limiters[index].allow())
      log_warn(str("metrics port: refused a connection from ", ip_text(c.address), " (", name_of(why), "; ", so_far,
                   " so far)"));
  }

  // Counts the refusal and answers with its status (or just closes), then closes.
  void refuse(Connection& c, HttpRefusal why) {
    count(c, why);
    const int status = status_of(why);
    // Being pushed out has no status: closing at once frees the place that make_room is after.
    if (status == 0) return close_now(c);
    const std::string allow = why == HttpRefusal::method ? "Allow: GET, HEAD\r\n" : "";
    start_answer(c, render(status, "text/plain", str(reason_phrase(status), "\n"), false, allow));
  }

  void close_now(Connection& c) {
    // Does not remove the record, since callers still hold references to it and run holds
    // pointers. Calling it again does nothing.
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  }

  // Clears the request buffer, so nothing that points into it may be used afterwards. It then
  // tries to send at once; an answer that fits the socket's buffer needs no further poll. On
  // return the connection may already be lingering or closed.
  void start_answer(Connection& c, std::string text) {
    c.phase = Connection::Phase::writing;
    c.out = std::move(text);
    c.written = 0;
    c.in.clear();
    c.in.shrink_to_fit();
    c.deadline = Clock::now() + limits.response_timeout;
    write_some(c);
  }

  void answer(Connection& c, const Request& request) {
    // Runs on the server's thread, so a slow handler holds up all the other connections. An empty
    // result means the path is unknown and becomes a 404, which still counts as answered.
    std::optional<HttpResponse> response = handler(request.path);
    ++answered;
    if (!response) response = HttpResponse{404, "text/plain", "not found\n"};
    start_answer(c, render(response->status, response->content_type, response->body, request.head_only));
  }

  void write_some(Connection& c) {
    while (c.written < c.out.size()) {
      // MSG_NOSIGNAL turns a write to a departed client into an error; otherwise SIGPIPE would by
      // default end the process.
      const ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c.written += static_cast<std::size_t>(n);
        continue;
      }
      // The socket is full: run polls for POLLOUT and calls again, going on from `written`.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && errno == EINTR) continue;
      return close_now(c);
    }
    ::shutdown(c.fd, SHUT_WR);
    // All of the answer is handed over and the sending side is shut; from here on the connection
    // is only read until the client closes.
    c.out.clear();
    c.out.shrink_to_fit();
    c.phase = Connection::Phase::lingering;
    c.deadline = Clock::now() + linger_time;
  }

  // Reads until nothing is waiting, the connection closes, or a whole head has been answered or
  // refused.
  void read_some(Connection& c) {
    char buffer[4096];
    for (;;) {
      // One byte more than the limit is let in, so that a head that is too long can be told from
      // one that just fits. The subtraction cannot wrap: the loop goes on only while `in` holds at
      // most max_head_bytes.
      const std::size_t room = c.phase == Connection::Phase::reading ? limits.max_head_bytes + 1 - c.in.size()
                                                                     : sizeof buffer;
      const ssize_t n = ::recv(c.fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
      if (n == 0) return close_now(c);  // the client is done (or gave up)
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) close_now(c);
        return;
      }
      if (c.phase == Connection::Phase::lingering) {
        c.discarded += static_cast<std::size_t>(n);
        if (c.discarded > max_discarded_bytes) return close_now(c);
        continue;
      }
      const std::size_t scanned = c.in.size();
      c.in.append(buffer, static_cast<std::size_t>(n));
      // The head ends at the first blank line.
      const std::size_t from = scanned >= 3 ? scanned - 3 : 0;
      std::size_t end = c.in.find("\r\n\r\n", from);
      std::size_t head_size = end == std::string::npos ? std::string::npos : end + 4;
      // Bare line feeds also end a head, and one byte of overlap is enough for them. The earlier
      // of the two endings wins.
      if (const std::size_t lf = c.in.find("\n\n", scanned >= 1 ? scanned - 1 : 0);
          lf != std::string::npos && (head_size == std::string::npos || lf + 2 < head_size))
        head_size = lf + 2;
      const std::size_t lines = static_cast<std::size_t>(
          std::count(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(std::min(head_size, c.in.size())), '\n'));
      // The request line and the blank line are not headers.
      if (lines > limits.max_header_lines + 2) return refuse(c, HttpRefusal::too_many_headers);
      if (head_size == std::string::npos) {
        if (c.in.size() > limits.max_head_bytes) return refuse(c, HttpRefusal::head_too_large);
        continue;
      }
      // Reached when the blank line ends exactly on the one extra byte.
      if (head_size > limits.max_head_bytes) return refuse(c, HttpRefusal::head_too_large);
      const auto parsed = parse_head(std::string_view(c.in).substr(0, head_size));
      if (const auto* refusal = std::get_if<HttpRefusal>(&parsed)) return refuse(c, *refusal);
      // Must return: the answer cleared the buffer and changed the phase. Whatever followed the
      // head is dropped, as one connection serves one request.
      return answer(c, std::get<Request>(parsed));
    }
  }

  // Makes room for a connection from `address`: the oldest one of that address still sending its
  // request when the address has its share, else the oldest of all.
  bool make_room(std::uint32_t address) {
    // The list runs from oldest to newest, so the first match is the oldest. Closed records that
    // still wait for the erase are passed over.
    auto reading_from = [&](bool same_address) {
      return std::find_if(connections.begin(), connections.end(), [&](const Connection& c) {
        return c.fd >= 0 && c.phase == Connection::Phase::reading && (!same_address || c.address == address);
      });
    };
    const std::size_t from_address = static_cast<std::size_t>(
        std::count_if(connections.begin(), connections.end(),
                      [&](const Connection& c) { return c.fd >= 0 && c.address == address; }));
    // The share counts answering and lingering connections too, but only one still reading can be
    // pushed out for it. If the address has none, false tells the caller to turn the newcomer
    // away. The share comes before the total because giving up one of its own also frees a place
    // in the total.
    if (from_address >= limits.max_connections_per_address) {
      auto victim = reading_from(true);
      if (victim == connections.end()) return false;
      refuse(*victim, HttpRefusal::pushed_out);
      return true;
    }
    if (connections.size() < limits.max_connections) return true;
    auto victim = reading_from(false);
    if (victim == connections.end()) {
      // Every slot is busy answering or closing: the oldest of those goes.
      victim = connections.begin();
    }
    // Closes at once, even in the middle of an answer.
    refuse(*victim, HttpRefusal::pushed_out);
    return true;
  }

  void accept_all() {
    // A bounded batch per wake, so that the connections already open are served in between.
    for (int i = 0; i < 256; ++i) {
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // nothing more waiting (or the table of the process is full: later)
      const std::uint32_t address = peer.sin_addr.s_addr;
      const bool room = make_room(address);
      // Removes the victim now, so that make_room sees the true size for the next connection of
      // this batch.
      std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
      if (!room) {
        // Never enters the list, so refuse has to close it here, which pushed_out does.
        Connection refused_connection;
        refused_connection.fd = fd;
        refused_connection.address = address;
        refuse(refused_connection, HttpRefusal::pushed_out);
        continue;
      }
      // Appending is what keeps the list oldest first.
      Connection& c = connections.emplace_back();
      c.fd = fd;
      c.address = address;
      c.deadline = Clock::now() + limits.request_timeout;
    }
  }

  void run() {
    std::vector<pollfd> fds;
    // The pointers hold through the pass because list nodes do not move, and records are erased
    // and added only after the loop below.
    std::vector<Connection*> polled;
    while (!stopping) {
      fds.assign({{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}});
      polled.clear();
      Clock::time_point next = Clock::time_point::max();
      for (Connection& c : connections) {
        // Connection i is at fds[i + 2], behind the listening socket and the wake-up.
        fds.push_back({c.fd, static_cast<short>(c.phase == Connection::Phase::writing ? POLLOUT : POLLIN), 0});
        polled.push_back(&c);
        next = std::min(next, c.deadline);
      }
      int timeout_ms = -1;
      if (next != Clock::time_point::max())
        timeout_ms = static_cast<int>(
            std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count(), 0,
                                  INT_MAX));
      if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
      if (stopping) break;
      const auto now = Clock::now();
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& c = *polled[i];
        if (c.fd < 0) continue;
        const short events = fds[i + 2].revents;
        if (events != 0) {
          if (c.phase == Connection::Phase::writing) {
            if ((events & (POLLOUT | POLLERR | POLLHUP)) != 0) write_some(c);
          } else {
            read_some(c);
          }
        }
        // `now` was taken before serving, so a phase begun in this pass has a later deadline and
        // is not cut off by the old one.
        if (c.fd < 0 || now < c.deadline) continue;
        if (c.phase == Connection::Phase::reading) {
          refuse(c, HttpRefusal::timed_out);
        } else {
          // Running out of time while lingering is the normal end for a client that does not
          // close, so it is not counted.
          if (c.phase == Connection::Phase::writing) count(c, HttpRefusal::timed_out);  // never took its answer
          close_now(c);
        }
      }
      std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
      // Last, so that the places freed in this pass are open to the newcomers.
      if ((fds[0].revents & POLLIN) != 0) accept_all();
    }
    for (Connection& c : connections) close_now(c);
    connections.clear();
  }
};

HttpServer::HttpServer(Handler handler, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->limits = limits;
}

HttpServer::~HttpServer() { stop(); }

// Returns true without doing anything when already running. A failure closes the listening socket
// again, so start may be called once more.
bool HttpServer::start(const std::string& bind, std::uint16_t port, std::string* why) {
  Impl& m = *impl_;
  if (m.thread.joinable()) return true;
  auto fail = [&](const std::string& reason) {
    if (why) *why = str("cannot serve HTTP on ", bind, ":", unsigned(port), ": ", reason);
    if (m.listen_fd >= 0) ::close(m.listen_fd);
    m.listen_fd = -1;
    return false;
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, bind.c_str(), &address.sin_addr) != 1) return fail("not an IPv4 address");
  m.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m.listen_fd < 0) return fail(std::strerror(errno));
  const int one = 1;
  ::setsockopt(m.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(m.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m.listen_fd, 128) != 0)
    return fail(std::strerror(errno));
  socklen_t size = sizeof address;
  ::getsockname(m.listen_fd, reinterpret_cast<sockaddr*>(&address), &size);
  // Read back from the socket, because port 0 lets the system choose one.
  m.bound_port = ntohs(address.sin_port);
  m.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Reset before the thread starts, or a server started again after a stop would leave its loop at
  // once.
  m.stopping = false;
  // The thread uses Impl by reference; the destructor's stop joins it before Impl goes.
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

void HttpServer::stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  // The flag is raised before the wake-up, so the woken thread is sure to see it.
  m.stopping = true;
  const std::uint64_t one = 1;
  if (::write(m.wake_fd, &one, sizeof one) < 0) {}  // full: a wake-up is pending anyway
  // Joined before the descriptors are closed: the thread must not poll a number the system may
  // already have given to something else.
  m.thread.join();
  ::close(m.wake_fd);
  ::close(m.listen_fd);
  m.wake_fd = m.listen_fd = -1;
}

// Meaningful once start has succeeded; 0 before that.
std::uint16_t HttpServer::port() const { return impl_->bound_port; }

std::array<std::uint64_t, http_refusal_count> HttpServer::refusals() const {
  std::array<std::uint64_t, http_refusal_count> out{};
  // The counters are read one after another while the server runs, so together they are not a
  // snapshot of one moment.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = impl_->refused[i];
  return out;
}

std::uint64_t HttpServer::answered() const { return impl_->answered; }

}  // namespace bb::service

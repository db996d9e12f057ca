#include "service/fleet/redis_link.hpp"

#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/core/log.hpp"
#include "service/fleet/resolver.hpp"

namespace bb::service {

// from_chars skips no spaces and takes no sign, and the end check refuses trailing text, so "",
// "+80" and "80x" all fail. 70000 fits the unsigned but fails the range check, which must come
// before the cast, as that would turn it into 4464.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

namespace {

// "%40" and the like; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it before
    // from_chars could read past the end.
    if (i + 2 >= text.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // "%4g" parses as 4 without an error but stops one character early, which only the end check
    // notices.
    if (ec != std::errc{} || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    // Steps over the two digits. Decoded characters are not looked at again, so "%2540" gives
    // "%40" and not "@".
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<RedisAddress> parse_redis_url(std::string_view url, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<RedisAddress> {
    if (why) *why = str("directory must be redis://[USER[:PASSWORD]@]HOST[:PORT]: ", reason);
    return std::nullopt;
  };
  constexpr std::string_view scheme = "redis://";
  if (!url.starts_with(scheme)) return fail("no redis:// scheme");
  std::string_view rest = url.substr(scheme.size());
  // Only a bare final slash is dropped. A database number is refused: "db/0" fails as a host and
  // "db:6379/0" as a port.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  RedisAddress out;
  // The last "@" ends the credentials: a password may hold one of its own.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    // The first colon splits user from password, so a password may hold more of them. The split
    // comes before decoding, which lets a user name carry a colon written as %3A.
    const auto colon = credentials.find(':');
    auto user = percent_decoded(credentials.substr(0, colon));
    auto password = colon == std::string_view::npos ? std::optional<std::string>(std::string())
                                                    : percent_decoded(credentials.substr(colon + 1));
    if (!user || !password) return fail("bad %-escape in the credentials");
    // An empty password would later read as "no credentials" in connect(), so it is refused here.
    // An empty user is fine: ":secret@host" authenticates by password alone.
    if (colon == std::string_view::npos || password->empty()) return fail("credentials without a password");
    out.user = std::move(*user);
    out.password = std::move(*password);
  }
  const auto colon = rest.rfind(':');
  std::string_view host = colon == std::string_view::npos ? rest : rest.substr(0, colon);
  if (host.empty()) return fail("no host");
  // Brackets and colons are refused, so an IPv6 literal such as "[::1]" is no valid host here. The
  // cast matters because isalnum is undefined for negative char values.
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return fail("bad host");
  out.host = std::string(host);
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    const auto value = parse_port(port);
    // Not repeated: a URL missing its "@" would show its password here.
    if (!value) return fail("the port must be a number from 1 to 65535");
    out.port = *value;
  }
  return out;
}

// The stars have a fixed length, so not even the password's length shows. A user without a
// password is left out altogether.
std::string redacted_url(const RedisAddress& a) {
  const std::string credentials = a.password.empty() ? std::string() : str(a.user, ":***@");
  return str("redis://", credentials, a.host, ":", a.port);
}

namespace {

// The reader's object functions: our own values, counted against the call's limit. A null
// return is how hiredis is told to give up (it reports "out of memory"; we know better).
struct Budget {
  std::size_t values_left = 0;
  // Tells call() that the limit caused the failure, as the reader's own error cannot.
  bool exceeded = false;
  bool take(std::size_t n) {
    // Compared before subtracting, because the unsigned count would wrap round to a huge one.
    if (n > values_left) {
      exceeded = true;
      return false;
    }
    values_left -= n;
    return true;
  }
};

// Any kind not listed becomes nil. Only create_string uses this; the other callbacks set the type
// themselves.
RedisReply::Type type_of(int task_type) {
  switch (task_type) {
    case REDIS_REPLY_STRING: return RedisReply::Type::string;
    case REDIS_REPLY_ARRAY: return RedisReply::Type::array;
    case REDIS_REPLY_INTEGER: return RedisReply::Type::integer;
    case REDIS_REPLY_STATUS: return RedisReply::Type::status;
    case REDIS_REPLY_ERROR: return RedisReply::Type::error;
  }
  return RedisReply::Type::nil;
}

// A value goes into its parent array's slot, or is the root (freed by free_value).
void* place(const redisReadTask* task, RedisReply value) {
  if (task->parent != nullptr) {
    auto* parent = static_cast<RedisReply*>(task->parent->obj);
    if (task->idx < 0 || static_cast<std::size_t>(task->idx) >= parent->elements.size()) return nullptr;
    // hiredis keeps the returned address and passes it back as the parent of nested values, so
    // elements must not be resized once create_array has set its size.
    RedisReply& slot = parent->elements[static_cast<std::size_t>(task->idx)];
    slot = std::move(value);
    return &slot;
  }
  // The reader owns the root until redisReaderGetReply hands it out, and frees it through
  // free_value if parsing stops midway.
  return new RedisReply(std::move(value));
}

// The reader copies its privdata into the tasks, so call() must set it before asking for the first
// reply.
Budget& budget_of(const redisReadTask* task) { return *static_cast<Budget*>(task->privdata); }

void* create_string(const redisReadTask* task, char* text, size_t length) {
  if (!budget_of(task).take(1)) return nullptr;
  RedisReply value;
  value.type = type_of(task->type);
  // Copied by length, since the text lies in the reader's buffer and may hold zero bytes.
  value.text.assign(text, length);
  return place(task, std::move(value));
}

void* create_array(const redisReadTask* task, int elements) {
  // The slots are paid for before they are allocated, so a huge announced length costs no memory.
  // Elements are charged again when they arrive: an array of 2 strings takes 3 and then 1 and 1, 5
  // in all.
  if (elements < 0 || !budget_of(task).take(1 + static_cast<std::size_t>(elements))) return nullptr;
  RedisReply value;
  value.type = RedisReply::Type::array;
  value.elements.resize(static_cast<std::size_t>(elements));
  return place(task, std::move(value));
}

void* create_integer(const redisReadTask* task, long long number) {
  if (!budget_of(task).take(1)) return nullptr;
  RedisReply value;
  value.type = RedisReply::Type::integer;
  value.integer = number;
  return place(task, std::move(value));
}

void* create_nil(const redisReadTask* task) {
  if (!budget_of(task).take(1)) return nullptr;
  return place(task, RedisReply{});
}

// Deleting the root frees the whole tree, as nested values live inside their parents' vectors.
void free_value(void* root) { delete static_cast<RedisReply*>(root); }

// Filled by position, so the order must match hiredis's struct.
redisReplyObjectFunctions bounded_values{create_string, create_array, create_integer, create_nil, free_value};

enum class Wait { ready, timed_out, woken, failed };

}  // namespace

struct RedisLink::Impl {
  // Borrowed: close() leaves it open. -1 means there is nothing to wake a wait.
  int wake_fd = -1;
  int fd = -1;
  Resolver resolver;

  void close() {
    if (fd >= 0) ::close(fd);
    // -1 is what connected() and call() take for "no connection", and it keeps a second close from
    // hitting a descriptor number already in use again.
    fd = -1;
  }

  Wait wait(short events, Clock::time_point deadline) const {
    for (;;) {
      // Worked out anew each round, so interruptions do not stretch the deadline. Rounded up, so
      // 0.4 ms left waits 1 ms instead of counting as timed out.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Wait::timed_out;
      pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
      const int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Wait::failed;
      // Checked before the socket, so a wake wins when both are ready. Nothing is read from
      // wake_fd, so later waits end at once too while it stays readable.
      if (wake_fd >= 0 && (fds[1].revents & POLLIN) != 0) return Wait::woken;
      // Errors and hang-ups count as ready as well; the caller's next socket call finds out which
      // it was.
      if (fds[0].revents != 0) return Wait::ready;
    }
  }

  static std::string what_stopped(Wait w, std::string_view doing) {
    switch (w) {
      case Wait::timed_out: return str("no answer in time while ", doing);
      case Wait::woken: return "stopping";
      // Reads errno as poll left it, so nothing that may change it can come between wait() and
      // this.
      default: return str(doing, ": ", std::strerror(errno));
    }
  }

  bool connect_to(const sockaddr_storage& address, Clock::time_point deadline, std::string* why) {
    close();
    fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      if (why) *why = str("socket: ", std::strerror(errno));
      return false;
    }
    const socklen_t size = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
      if (errno != EINPROGRESS) {
        if (why) *why = str("connect: ", std::strerror(errno));
        close();
        return false;
      }
      const Wait w = wait(POLLOUT, deadline);
      // Writable only means that the attempt has ended; SO_ERROR says whether it succeeded.
      int error = 0;
      socklen_t length = sizeof error;
      if (w != Wait::ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        if (why) *why = w != Wait::ready ? what_stopped(w, "connecting") : str("connect: ", std::strerror(error));
        close();
        return false;
      }
    }
    // Sends small commands without waiting for earlier data to be acknowledged. A failure costs
    // only speed, so the result is ignored.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }

  // Tries to send first and waits only when the socket's buffer is full. After a failure part of a
  // command may already be out, so the connection is no longer usable; call() closes it.
  bool send_all(std::string_view bytes, Clock::time_point deadline, std::string* why) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
      // that would end the process.
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (const Wait w = wait(POLLOUT, deadline); w != Wait::ready) {
          if (why) *why = what_stopped(w, "sending");
          return false;
        }
        continue;
      }
      if (why) *why = str("send: ", std::strerror(errno));
      return false;
    }
    return true;
  }
};

RedisLink::RedisLink(int wake_fd) : impl_(std::make_unique<Impl>()) { impl_->wake_fd = wake_fd; }
RedisLink::~RedisLink() { close(); }

bool RedisLink::connected() const { return impl_->fd >= 0; }
void RedisLink::close() { impl_->close(); }

bool RedisLink::connect(const RedisAddress& address, Clock::time_point deadline, std::string* why) {
  Impl& m = *impl_;
  m.close();
  const auto addresses = m.resolver.resolve(address.host, address.port, true, deadline, m.wake_fd, why);
  bool connected = false;
  // All addresses share one deadline, so a silent first one can use up the time of the rest. why
  // ends up with the last failure.
  for (const auto& a : addresses)
    if ((connected = m.connect_to(a, deadline, why))) break;
  if (!connected) return false;
  if (address.password.empty()) return true;
  Command auth{"AUTH"};
  if (!address.user.empty()) auth.push_back(address.user);
  auth.push_back(address.password);
  const auto replies = call({auth}, ReplyLimits{4096, 4}, deadline, why);
  if (!replies) return false;
  if (!replies->front().is_status("OK")) {
    // Redis's own words ("WRONGPASS ...", "ERR ... no password is set"); they never hold ours.
    if (why) *why = str("the directory refused the credentials: ", replies->front().text);
    // Closed so that connected() does not report a link that was refused.
    m.close();
    return false;
  }
  return true;
}

// Replies come back in the order of the commands, one each. An error reply from Redis is an
// ordinary entry and not a failure, so callers must check each one.
std::optional<std::vector<RedisReply>> RedisLink::call(const std::vector<Command>& commands, const ReplyLimits& limits,
                                                       Clock::time_point deadline, std::string* why) {
  Impl& m = *impl_;
  auto fail = [&](std::string reason) -> std::optional<std::vector<RedisReply>> {
    if (why) *why = std::move(reason);
    // Answers still on their way would otherwise be taken for those of the next call.
    m.close();
    return std::nullopt;
  };
  if (m.fd < 0) return fail("not connected");
  std::string wire;
  for (const Command& command : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : command) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    char* formatted = nullptr;
    // Arguments are sent with their lengths, so spaces, line ends or zero bytes in one cannot
    // split it or start another command.
    const int length = redisFormatCommandArgv(&formatted, static_cast<int>(argv.size()), argv.data(), lengths.data());
    if (length < 0 || formatted == nullptr) return fail("cannot format a command");
    wire.append(formatted, static_cast<std::size_t>(length));
    redisFreeCommand(formatted);
  }
  if (!m.send_all(wire, deadline, why)) return fail(why ? *why : std::string());

  // One budget covers all replies of the call together. It is declared before the reader, which
  // points to it, and so outlives it.
  Budget budget{limits.max_values};
  std::unique_ptr<redisReader, decltype(&redisReaderFree)> reader(redisReaderCreateWithFunctions(&bounded_values),
                                                                  &redisReaderFree);
  if (!reader) return fail("out of memory");
  reader->privdata = &budget;
  std::vector<RedisReply> replies;
  std::size_t received = 0;
  char buffer[16384];
  while (replies.size() < commands.size()) {
    void* value = nullptr;
    // Replies already buffered are taken out before more is read, as one recv may bring several;
    // waiting first could time out with the answer in hand.
    if (redisReaderGetReply(reader.get(), &value) != REDIS_OK) {
      if (budget.exceeded) return fail(str("an answer held more than ", limits.max_values, " values"));
      return fail(str("not the Redis protocol: ", reader->errstr));
    }
    if (value != nullptr) {
      std::unique_ptr<RedisReply> owned(static_cast<RedisReply*>(value));
      replies.push_back(std::move(*owned));
      continue;
    }
    if (received > limits.max_bytes) return fail(str("answers longer than ", limits.max_bytes, " bytes"));
    // Asks for up to one byte over the limit, which tells an answer of just the allowed size from
    // a longer one. With a limit of 4096 the first read asks for 4097. The size never reaches 0,
    // for which recv would return 0 as if the connection had closed.
    const ssize_t n = ::recv(m.fd, buffer, std::min(sizeof buffer, limits.max_bytes + 1 - received), MSG_DONTWAIT);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
      if (redisReaderFeed(reader.get(), buffer, static_cast<std::size_t>(n)) != REDIS_OK) return fail("out of memory");
      continue;
    }
    if (n == 0) return fail("the directory closed the connection");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(str("recv: ", std::strerror(errno)));
    if (const Wait w = m.wait(POLLIN, deadline); w != Wait::ready) return fail(Impl::what_stopped(w, "reading"));
  }
  return replies;
}

}  // namespace bb::service

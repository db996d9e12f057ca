/*
 * Turns a host name into socket addresses without letting getaddrinfo hold the caller past its
 * deadline. Numeric hosts are answered directly; a name gets a detached thread that shares a
 * Lookup with the caller, fills it under its mutex and signals its eventfd. The caller sleeps in
 * poll on that eventfd and the wake descriptor, and rechecks the result after each wake-up. The
 * map of running lookups has no lock, as the lookup threads touch only their own Lookup.
 */
#include "service/fleet/resolver.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/log.hpp"

namespace bb::service {

// Shared by the caller and the lookup's thread; whoever lets go last frees it.
struct Resolver::Lookup {
  std::string host;
  bool any_family = false;
  int done_fd = -1;  // readable once the lookup has finished
  std::mutex mutex;
  bool done = false;
  int error = 0;  // getaddrinfo's
  std::vector<sockaddr_storage> found;
  // Runs with the last reference, so neither the thread's write nor the caller's poll can meet a
  // closed descriptor.
  ~Lookup() {
    if (done_fd >= 0) ::close(done_fd);
  }
};

Resolver::Resolver() = default;
Resolver::~Resolver() = default;  // running lookups end on their own and free themselves

namespace {

// Works on its own copy: the Lookup's addresses stay without a port, which lets calls for
// different ports share one lookup.
std::vector<sockaddr_storage> with_port(std::vector<sockaddr_storage> found, std::uint16_t port) {
  for (auto& a : found) {
    if (a.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(a).sin_port = htons(port);
    if (a.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(a).sin6_port = htons(port);
  }
  return found;
}

// With any_family false, "::1" is not taken here and goes on to the lookup as a name.
std::optional<sockaddr_storage> numeric(const std::string& host, bool any_family) {
  sockaddr_storage out{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(out);
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return out;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
  if (any_family && inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::vector<sockaddr_storage> Resolver::resolve(const std::string& host, std::uint16_t port, bool any_family,
                                                Clock::time_point deadline, int wake_fd, std::string* why) {
  if (auto address = numeric(host, any_family)) return with_port({*address}, port);
  std::shared_ptr<Lookup> lookup;
  // A lookup for the other family setting is not reused, since its addresses could be too few or
  // of the wrong family.
  if (auto it = running_.find(host); it != running_.end() && it->second->any_family == any_family) {
    lookup = it->second;
  } else {
    lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->any_family = any_family;
    lookup->done_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (lookup->done_fd < 0) {
      if (why) *why = str("cannot look up ", host, ": ", std::strerror(errno));
      return {};
    }
    try {
      std::thread([lookup] {
        addrinfo hints{};
        hints.ai_family = lookup->any_family ? AF_UNSPEC : AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int error = getaddrinfo(lookup->host.c_str(), nullptr, &hints, &list);
        std::vector<sockaddr_storage> found;
        for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
          if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
          sockaddr_storage s{};
          std::memcpy(&s, a->ai_addr, a->ai_addrlen);
          found.push_back(s);
        }
        if (list) freeaddrinfo(list);
        // Locked only after getaddrinfo has returned, so a slow name server never blocks the
        // caller on the mutex.
        std::lock_guard lock(lookup->mutex);
        lookup->error = error;
        lookup->found = std::move(found);
        lookup->done = true;
        const std::uint64_t one = 1;
        if (::write(lookup->done_fd, &one, sizeof one) < 0) {}  // cannot fail on a fresh eventfd
      }).detach();
    } catch (const std::system_error& e) {
      if (why) *why = str("cannot look up ", host, ": ", e.what());
      return {};
    }
    // Recorded only once the thread has started; an entry without one would keep later calls
    // waiting for nothing.
    running_[host] = lookup;
  }
  for (;;) {
    {
      std::lock_guard lock(lookup->mutex);
      if (lookup->done) {
        running_.erase(host);
        if (lookup->error != 0 || lookup->found.empty()) {
          if (why)
            *why = str("cannot look up ", host, ": ", lookup->error != 0 ? gai_strerror(lookup->error) : "no address");
          return {};
        }
        return with_port(lookup->found, port);
      }
    }
    // Rounded up, so 0.3 ms left polls for 1 ms instead of counting as expired. The result is
    // checked first, so a finished lookup is used even after the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      if (why) *why = str("no answer from the name service for ", host, " in time");
      return {};
    }
    pollfd fds[2] = {{lookup->done_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (n < 0 && errno != EINTR) {
      if (why) *why = str("cannot look up ", host, ": ", std::strerror(errno));
      return {};
    }
    // After EINTR revents is still 0, so the loop just goes round again.
    if (wake_fd >= 0 && (fds[1].revents & POLLIN) != 0) {
      if (why) *why = "stopping";
      return {};
    }
  }
}

}  // namespace bb::service

#pragma once
// Host name lookups with a deadline, for the directory thread: the system's resolver has none
// of its own (a name server that never answers holds a caller for half a minute or more), so
// each lookup runs on a short-lived thread of its own and the caller waits only until its
// deadline, or until its wake descriptor turns readable (a stop). A lookup still running when
// the caller gave up is picked up by the next call for the same host instead of starting
// another, so a dead name server costs one thread per host, not one per try.
// Numeric addresses are taken as they are, with no thread. Used by one thread.

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bb::service {

class Resolver {
 public:
  using Clock = std::chrono::steady_clock;
  Resolver();
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The addresses of `host` with `port` set (IPv4 only unless `any_family`), in the resolver's
  // order; empty when the name does not resolve, or by `deadline`, or once `wake_fd` (if not -1)
  // is readable. `why` says which.
  std::vector<sockaddr_storage> resolve(const std::string& host, std::uint16_t port, bool any_family,
                                        Clock::time_point deadline, int wake_fd, std::string* why);

 private:
  struct Lookup;
  std::map<std::string, std::shared_ptr<Lookup>> running_;
};

}  // namespace bb::service

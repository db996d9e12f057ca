/*
 * Finds out which published addresses accept a connection and remembers when each last did. check
 * gathers the addresses from a view, picks the stalest, starts an ENet handshake or a TCP connect
 * to each, and then waits for all of them in one poll loop until the deadline or a stop. Results
 * go into the target table, keyed by address, which mark later reads to set the flags on a view.
 * Host names pass through a small cache in front of the resolver, so a round rarely waits for
 * lookups.
 */
#include "service/fleet/fleet_probe.hpp"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"
#include "service/fleet/fleet_entry.hpp"
#include "service/fleet/redis_link.hpp"
#include "service/fleet/resolver.hpp"

namespace bb::service {

namespace {

// How long a looked-up name is used before it is looked up again (and a failed lookup before
// it is tried again).
constexpr std::chrono::seconds name_kept{30};
constexpr std::chrono::seconds failed_name_kept{5};

}  // namespace

// `unanswered` is atomic because other threads may read it; the maps have no lock, so check and
// mark must not run at the same time.
struct FleetProbe::Impl {
  Config config;
  Resolver resolver;
  // A default tried_at is the clock's epoch, older than any real check, so a new address sorts to
  // the front. answered_at outlives later rounds until a failed check clears it.
  struct Target {
    std::optional<Clock::time_point> answered_at;
    Clock::time_point tried_at{};
  };
  std::map<std::string, Target> targets;  // by published address
  struct Name {
    std::vector<std::uint32_t> hosts;  // IPv4, network order; empty: did not resolve
    Clock::time_point looked_up{};
  };
  std::map<std::string, Name> names;
  std::atomic<std::uint64_t> unanswered{0};
  LogLimiter log_limiter;
  bool stopped = false;  // a stop came during this check

  // The IPv4 address of `host`, from the cache or looked up by `deadline`.
  std::optional<std::uint32_t> host_of(const std::string& host, Clock::time_point deadline, int wake_fd) {
    const auto now = Clock::now();
    if (auto it = names.find(host); it != names.end()) {
      // An empty host list is a remembered failure: it is trusted for 5 seconds instead of 30, so
      // a name that starts to resolve is noticed sooner.
      const auto kept = it->second.hosts.empty() ? failed_name_kept : name_kept;
      if (now - it->second.looked_up < kept) {
        if (it->second.hosts.empty()) return std::nullopt;
        return it->second.hosts.front();
      }
    }
    std::string why;
    const auto found = resolver.resolve(host, 0, false, deadline, wake_fd, &why);
    // A lookup cut short by a stop says nothing about the name, so it is not cached as a failure;
    // the flag tells check to leave its loops.
    if (found.empty() && why == "stopping") {
      stopped = true;
      return std::nullopt;
    }
    Name& name = names[host];
    name.looked_up = now;
    name.hosts.clear();
    for (const auto& a : found) name.hosts.push_back(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr);
    if (name.hosts.empty()) return std::nullopt;
    return name.hosts.front();
  }

  void not_answered(const std::string& address, std::string_view why) {
    // Forgets an earlier answer at once instead of letting it run out: an address that answered
    // one second ago is unmarked by the next mark, though valid_for has not passed.
    targets[address].answered_at.reset();
    const std::uint64_t n = ++unanswered;
    if (log_limiter.allow())
      log_warn(str("room directory: nothing answers at ", address, " (", why, "): no player is sent there (", n,
                   " unanswered checks so far)"));
  }
};

FleetProbe::FleetProbe(Config config) : impl_(std::make_unique<Impl>()) {
  impl_->config = config;
  enet_initialize();  // nothing to undo on this platform
}

FleetProbe::~FleetProbe() = default;

std::uint64_t FleetProbe::unanswered() const { return impl_->unanswered; }

namespace {

// The host and TCP port a browser opens for a WebSocket address ("ws://HOST[:PORT][/PATH]"):
// the port given, else the scheme's own.
std::pair<std::string, std::uint16_t> ws_endpoint(std::string_view url) {
  const bool secure = url.starts_with("wss://");
  std::string_view rest = url.substr(secure ? 6 : 5);
  rest = rest.substr(0, rest.find('/'));
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return {std::string(rest), secure ? 443 : 80};
  return {std::string(rest.substr(0, colon)), parse_port(rest.substr(colon + 1)).value_or(0)};
}

}  // namespace

void FleetProbe::check(const FleetView& view, const std::string& self_id, Clock::time_point deadline, int wake_fd) {
  Impl& m = *impl_;
  // The transport's address of every process a player could be sent to, and the WebSocket
  // address of those that take browser players: a browser opens a TCP connection there first.
  std::vector<std::string> addresses, ws_addresses;
  for (const auto& p : view.processes) {
    // A process whose transport address is skipped here has its WebSocket address skipped too.
    if (p.id == self_id || p.draining || !sendable_address(p.address)) continue;
    addresses.push_back(p.address);
    if (sendable_ws_address(p.ws_address)) ws_addresses.push_back(p.ws_address);
  }
  for (auto* list : {&addresses, &ws_addresses}) {
    // Several processes may publish the same address; it is checked once. The order by name is
    // also what the binary searches below rely on.
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // Drops addresses that left the view. This has to come before the next sort and cut: the
  // searches need the order by name, and addresses cut from this round must keep their times and
  // answers.
  std::erase_if(m.targets, [&](const auto& t) {
    return !std::binary_search(addresses.begin(), addresses.end(), t.first) &&
           !std::binary_search(ws_addresses.begin(), ws_addresses.end(), t.first);
  });
  // Bounds the name cache: a name not looked up for two minutes (4 times 30 seconds) goes.
  std::erase_if(m.names, [&](const auto& n) { return Clock::now() - n.second.looked_up > 4 * name_kept; });
  for (auto* list : {&addresses, &ws_addresses}) {  // the stalest first
    // Reading through operator[] creates the entry of a new address. With 40 addresses and a limit
    // of 32, the 8 left out have the oldest times next round and go first; each list has its own
    // limit.
    std::stable_sort(list->begin(), list->end(),
                     [&](const auto& a, const auto& b) { return m.targets[a].tried_at < m.targets[b].tried_at; });
    if (list->size() > m.config.max_per_round) list->resize(m.config.max_per_round);
  }
  if (addresses.empty() && ws_addresses.empty()) return;

  ENetHost* host = enet_host_create(nullptr, std::max<std::size_t>(addresses.size(), 1), net::channel_count, 0, 0);
  if (host == nullptr) return;
  m.stopped = false;
  host->checksum = enet_crc32;  // as the service's host: datagrams without it are dropped there
  std::vector<ENetPeer*> peers(addresses.size(), nullptr);
  std::size_t waiting = 0;
  for (std::size_t i = 0; i < addresses.size() && !m.stopped; ++i) {
    const std::string& address = addresses[i];
    // Stamped before the lookup, so a name that does not resolve also moves to the back of the
    // queue.
    m.targets[address].tried_at = Clock::now();
    const auto colon = address.rfind(':');
    const auto ip = m.host_of(address.substr(0, colon), deadline, wake_fd);
    if (m.stopped) break;
    if (!ip) {
      m.not_answered(address, "its host name does not resolve");
      continue;
    }
    ENetAddress target{};
    target.host = *ip;
    // parse_port cannot come back empty here: sendable_address has already accepted the same text.
    target.port = *parse_port(std::string_view(address).substr(colon + 1));
    peers[i] = enet_host_connect(host, &target, net::channel_count, 0);
    if (peers[i] == nullptr) continue;
    // Index plus one, because null means the peer is settled; a plain 0 for the first address
    // would look the same.
    peers[i]->data = reinterpret_cast<void*>(i + 1);
    ++waiting;
  }
  // A TCP connection to each WebSocket address, closed once it is made (before any upgrade).
  std::vector<int> sockets(ws_addresses.size(), -1);
  std::size_t ws_waiting = 0;
  for (std::size_t i = 0; i < ws_addresses.size() && !m.stopped; ++i) {
    const std::string& address = ws_addresses[i];
    m.targets[address].tried_at = Clock::now();
    const auto [name, port] = ws_endpoint(address);
    const auto ip = m.host_of(name, deadline, wake_fd);
    if (m.stopped) break;
    if (!ip) {
      m.not_answered(address, "its host name does not resolve");
      continue;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = *ip;
    target.sin_port = htons(port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // A non-blocking connect normally reports EINPROGRESS. One that succeeds at once takes the
    // same path, since poll then finds its socket writable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      m.not_answered(address, "it refused the connection");
      continue;
    }
    sockets[i] = fd;
    ++ws_waiting;
  }
  // Sends the queued connection requests now, before the first wait.
  enet_host_flush(host);
  bool stopping = m.stopped;
  std::vector<pollfd> fds;
  while ((waiting > 0 || ws_waiting > 0) && !stopping) {
    ENetEvent event;
    // A zero timeout makes ENet handle what is there and return; the waiting is left to poll,
    // which also hears the stop and the TCP sockets.
    int result = waiting > 0 ? enet_host_service(host, &event, 0) : 0;
    for (; result > 0; result = enet_host_check_events(host, &event)) {
      const auto index = reinterpret_cast<std::uintptr_t>(event.peer->data);
      // Already settled: each peer is counted down from `waiting` once.
      if (index == 0) continue;
      event.peer->data = nullptr;
      --waiting;
      const std::string& address = addresses[index - 1];
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        m.targets[address].answered_at = Clock::now();
        enet_peer_disconnect_now(event.peer, 0);
      } else {
        // Refused at once (a full server): a player would be refused too.
        m.not_answered(address, "it refused the connection");
      }
    }
    if (result < 0) break;
    // Rounded up, so that a last 0.4 ms counts as 1 and the wait does not end before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if ((waiting == 0 && ws_waiting == 0) || left <= 0) break;
    // Woken for an answer, a stop, or ENet's resend of a lost handshake.
    fds.assign({{host->socket, POLLIN, 0}, {wake_fd, POLLIN, 0}});
    for (const int fd : sockets) fds.push_back({fd, POLLOUT, 0});  // -1: left out by poll
    // At most 50 ms at a time, so ENet is serviced often enough to resend. A timeout or an
    // interrupted poll goes round again and meets the deadline check above.
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 50))) <= 0) continue;
    stopping = wake_fd >= 0 && (fds[1].revents & POLLIN) != 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      // sockets[i] belongs to fds[2 + i], after ENet's socket and the stop; closed sockets stay in
      // the list as -1 to keep that pairing.
      if (sockets[i] < 0 || fds[2 + i].revents == 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      // A failed connect wakes poll as well; SO_ERROR tells the two apart, with 0 for a connection
      // made.
      if (::getsockopt(sockets[i], SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      ::close(sockets[i]);
      sockets[i] = -1;
      --ws_waiting;
      if (error == 0)
        m.targets[ws_addresses[i]].answered_at = Clock::now();
      else
        m.not_answered(ws_addresses[i], "it refused the connection");
    }
  }
  // Data still set means no event came for the peer. After a stop nothing is counted, since these
  // addresses did not get their full time.
  for (std::size_t i = 0; i < peers.size() && !stopping; ++i)
    if (peers[i] != nullptr && peers[i]->data != nullptr) m.not_answered(addresses[i], "no answer in time");
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    if (sockets[i] < 0) continue;
    ::close(sockets[i]);
    if (!stopping) m.not_answered(ws_addresses[i], "no answer in time");
  }
  enet_host_destroy(host);
}

void FleetProbe::mark(FleetView& view) const {
  const auto now = Clock::now();
  for (auto& p : view.processes) {
    const auto it = impl_->targets.find(p.address);
    // An address that was not checked has no target and reads as unanswered. One left out of the
    // last round keeps its earlier answer until valid_for has passed.
    p.answered = it != impl_->targets.end() && it->second.answered_at &&
                 now - *it->second.answered_at <= impl_->config.valid_for;
    const auto ws = impl_->targets.find(p.ws_address);
    p.ws_answered = !p.ws_address.empty() && ws != impl_->targets.end() && ws->second.answered_at &&
                    now - *ws->second.answered_at <= impl_->config.valid_for;
  }
}

}  // namespace bb::service

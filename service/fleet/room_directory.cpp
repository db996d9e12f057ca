#include "service/fleet/room_directory.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/log.hpp"
#include "service/fleet/fleet_entry.hpp"
#include "service/fleet/fleet_probe.hpp"

namespace bb::service {

namespace {

using Clock = std::chrono::steady_clock;

// One refresh reads at most this much; what a misbehaving Redis sends beyond it is refused.
constexpr std::size_t max_scan_calls = 256;  // SCAN ... COUNT 1000 each
constexpr ReplyLimits scan_limits{1 << 20, 8192};
constexpr std::size_t entries_per_call = 32;  // GETRANGE and PTTL of each, in one go
constexpr ReplyLimits entry_limits{entries_per_call * (max_entry_bytes + 64), 4 * entries_per_call};
constexpr ReplyLimits status_limits{4096, 4};

enum Cause : std::size_t { refused_cause, stale_cause, unread_cause, cause_count };

bool is_cursor(const RedisReply& r) {
  return r.is_string() && !r.text.empty() && r.text.size() <= 20 &&
         std::all_of(r.text.begin(), r.text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

struct RoomDirectory::Impl {
  DirectoryConfig config;
  std::string key_prefix;  // "bb:<region>:proc:"

  mutable std::mutex mutex;  // guards self, have_self, view
  std::condition_variable wake_cv;
  FleetProcess self;
  bool have_self = false;
  std::atomic<bool> stopping{false};
  int wake_fd = -1;  // readable once stop() is called: ends any wait on Redis
  FleetView view;

  std::atomic<bool> healthy{false};
  std::atomic<std::uint64_t> errors{0};
  std::atomic<std::uint64_t> rounds{0};
  std::atomic<std::uint64_t> view_version{0};  // bumped under `mutex` with every change of `view`
  std::atomic<std::uint64_t> refused_entries{0};
  std::atomic<std::uint64_t> stale_entries{0};
  std::atomic<std::uint64_t> over_cap_refreshes{0};
  std::thread thread;

  std::unique_ptr<RedisLink> redis;
  std::unique_ptr<FleetProbe> probe;
  bool reported_down = false;
  std::array<LogLimiter, cause_count> log_limiters;

  std::string url() const { return redacted_url(config.address); }

  // A deadline for one exchange, within the round's.
  Clock::time_point call_deadline(Clock::time_point round_deadline) const {
    return std::min(Clock::now() + config.io_timeout, round_deadline);
  }

  void failed(std::string_view what) {
    redis->close();
    if (stopping) return;  // the stop cut the exchange short: no fault of the directory's
    ++errors;
    healthy = false;
    if (!reported_down) {
      log_error(
          str("room directory ", url(), " unreachable (", what, "): serving this process alone until it is back"));
      reported_down = true;
    }
    // A directory we cannot read is no directory: place players on this process alone.
    std::lock_guard lock(mutex);
    if (!view.processes.empty()) ++view_version;
    view.processes.clear();
  }

  void note(Cause cause, std::atomic<std::uint64_t>& counter, std::string_view line) {
    const std::uint64_t n = ++counter;
    if (log_limiters[cause].allow()) log_warn(str("room directory: ", line, " (", n, " so far)"));
  }

  bool connect(Clock::time_point round_deadline) {
    if (redis->connected()) return true;
    std::string why;
    if (redis->connect(config.address, call_deadline(round_deadline), &why)) return true;
    failed(why);
    return false;
  }

  // One exchange; a failure is logged and ends the round.
  std::optional<std::vector<RedisReply>> call(const std::vector<RedisLink::Command>& commands,
                                              const ReplyLimits& limits, Clock::time_point round_deadline,
                                              std::string_view what) {
    std::string why;
    auto replies = redis->call(commands, limits, call_deadline(round_deadline), &why);
    if (!replies) failed(str(what, ": ", why));
    return replies;
  }

  bool write_self(const FleetProcess& p, Clock::time_point round_deadline) {
    const long long px = std::chrono::duration_cast<std::chrono::milliseconds>(config.expiry).count();
    auto replies = call({{"SET", key_prefix + p.id, encode_entry(p), "PX", std::to_string(px)}}, status_limits,
                        round_deadline, "set");
    if (!replies) return false;
    if (!replies->front().is_status("OK")) {
      failed(str("set: ", replies->front().text));
      return false;
    }
    return true;
  }

  // The keys of the region's entries, at most max_entries of them.
  std::optional<std::vector<std::string>> scan(Clock::time_point round_deadline) {
    const std::string pattern = key_prefix + "*";
    std::vector<std::string> keys;
    std::string cursor = "0";
    for (std::size_t calls = 0; calls < max_scan_calls; ++calls) {
      auto replies = call({{"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"}}, scan_limits, round_deadline, "scan");
      if (!replies) return std::nullopt;
      const RedisReply& r = replies->front();
      if (r.type != RedisReply::Type::array || r.elements.size() != 2 || !is_cursor(r.elements[0]) ||
          r.elements[1].type != RedisReply::Type::array) {
        failed(r.type == RedisReply::Type::error ? str("scan: ", r.text) : std::string("scan: not a SCAN answer"));
        return std::nullopt;
      }
      for (const RedisReply& key : r.elements[1].elements) {
        // Anything but one of our keys is not read (a Redis that does not filter is not trusted to).
        if (!key.is_string() || !key.text.starts_with(key_prefix) ||
            key.text.size() > key_prefix.size() + max_process_id_length)
          continue;
        if (keys.size() == config.max_entries) {
          note(unread_cause, over_cap_refreshes,
               str("more than ", config.max_entries, " entries in the region; the rest are left out"));
          return keys;
        }
        keys.push_back(key.text);
      }
      cursor = r.elements[0].text;
      if (cursor == "0") {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());  // SCAN may repeat a key
        return keys;
      }
    }
    failed(str("scan: no end after ", max_scan_calls, " calls"));
    return std::nullopt;
  }

  bool read_fleet(FleetView& out, Clock::time_point round_deadline) {
    auto keys = scan(round_deadline);
    if (!keys) return false;
    out.processes.clear();
    const long long expiry_ms = std::chrono::duration_cast<std::chrono::milliseconds>(config.expiry).count();
    const long long stale_ms = config.stale_after.count();
    for (std::size_t first = 0; first < keys->size(); first += entries_per_call) {
      const std::size_t n = std::min(entries_per_call, keys->size() - first);
      std::vector<RedisLink::Command> commands;
      for (std::size_t i = first; i < first + n; ++i) {
        // One byte past the cap, so that an entry too long is seen as such and not read whole.
        commands.push_back({"GETRANGE", (*keys)[i], "0", std::to_string(max_entry_bytes)});
        commands.push_back({"PTTL", (*keys)[i]});
      }
      auto replies = call(commands, entry_limits, round_deadline, "read");
      if (!replies) return false;
      for (std::size_t i = 0; i < n; ++i) {
        const RedisReply& value = (*replies)[2 * i];
        const RedisReply& ttl = (*replies)[2 * i + 1];
        // Expired between SCAN and now (an empty string), or not a string at all: gone.
        if (!value.is_string() || value.text.empty() || ttl.type != RedisReply::Type::integer) continue;
        const std::string& key = (*keys)[first + i];
        // Written by a process within its expiry, and renewed lately.
        if (ttl.integer <= 0 || ttl.integer > expiry_ms || expiry_ms - ttl.integer > stale_ms) {
          note(stale_cause, stale_entries,
               str("entry ", key, " left out: ",
                   ttl.integer <= 0          ? "it never expires"
                   : ttl.integer > expiry_ms ? "it outlives the region's expiry"
                                             : "not renewed lately"));
          continue;
        }
        std::string why;
        auto p = decode_entry(value.text, &why);
        if (!p) {
          note(refused_cause, refused_entries, str("entry ", key, " refused: ", why));
          continue;
        }
        if (key != key_prefix + p->id) {
          note(refused_cause, refused_entries, str("entry ", key, " refused: it names another id"));
          continue;
        }
        out.processes.push_back(std::move(*p));
      }
    }
    return true;
  }

  void remove_self(const std::string& id) {
    const auto deadline = Clock::now() + config.io_timeout;
    if (!connect(deadline)) return;
    std::string why;
    redis->call({{"DEL", key_prefix + id}}, status_limits, deadline, &why);
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      const auto round_start = Clock::now();
      const auto next_round = round_start + config.heartbeat;
      // A round may take a few exchanges' time, never more.
      const auto round_deadline = round_start + 4 * config.io_timeout;
      const bool publish = have_self;
      const FleetProcess me = self;
      lock.unlock();
      FleetView fresh;
      if (connect(round_deadline) && (!publish || write_self(me, round_deadline)) &&
          read_fleet(fresh, round_deadline)) {
        if (reported_down) log_info(str("room directory ", url(), " reachable again"));
        reported_down = false;
        healthy = true;
        if (probe) probe->mark(fresh);
        lock.lock();
        view = fresh;
        ++view_version;
        lock.unlock();
        // The addresses are checked in the time left before the next round; the view is marked
        // again with what that found.
        if (probe) {
          probe->check(fresh, publish ? me.id : std::string(), std::max(next_round, Clock::now() + config.io_timeout),
                       wake_fd);
          lock.lock();
          probe->mark(view);
          ++view_version;
          lock.unlock();
        }
      }
      ++rounds;
      lock.lock();
      wake_cv.wait_until(lock, next_round, [&] { return stopping.load(); });
    }
    const bool registered = have_self;
    const std::string id = self.id;
    lock.unlock();
    // The wake-up has done its work; the last exchange gets its own deadline.
    std::uint64_t count = 0;
    if (::read(wake_fd, &count, sizeof count) < 0) {}  // nothing pending
    if (registered) remove_self(id);
    redis->close();
  }
};

RoomDirectory::RoomDirectory(DirectoryConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
  impl_->key_prefix = str("bb:", impl_->config.region, ":proc:");
  impl_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  impl_->redis = std::make_unique<RedisLink>(impl_->wake_fd);
  if (impl_->config.check_addresses) impl_->probe = std::make_unique<FleetProbe>(FleetProbe::Config{});
}

RoomDirectory::~RoomDirectory() {
  stop();
  if (impl_->wake_fd >= 0) ::close(impl_->wake_fd);
}

void RoomDirectory::start() {
  if (impl_->thread.joinable()) return;
  impl_->stopping = false;
  impl_->thread = std::thread([this] { impl_->run(); });
}

void RoomDirectory::stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  const std::uint64_t one = 1;
  if (::write(impl_->wake_fd, &one, sizeof one) < 0) {}  // full: a wake-up is pending anyway
  impl_->wake_cv.notify_all();
  impl_->thread.join();
}

void RoomDirectory::publish(FleetProcess self) {
  std::lock_guard lock(impl_->mutex);
  impl_->self = std::move(self);
  impl_->have_self = true;
}

FleetView RoomDirectory::view() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->view;
}

std::uint64_t RoomDirectory::view_version() const { return impl_->view_version; }

bool RoomDirectory::healthy() const { return impl_->healthy; }
std::uint64_t RoomDirectory::errors() const { return impl_->errors; }
std::uint64_t RoomDirectory::rounds() const { return impl_->rounds; }

DirectoryCounters RoomDirectory::counters() const {
  DirectoryCounters c;
  c.errors = impl_->errors;
  c.refused_entries = impl_->refused_entries;
  c.stale_entries = impl_->stale_entries;
  c.over_cap_refreshes = impl_->over_cap_refreshes;
  c.unanswered = impl_->probe ? impl_->probe->unanswered() : 0;
  return c;
}

}  // namespace bb::service

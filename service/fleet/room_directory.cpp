/*
 * Keeps a snapshot of the region's processes in step with Redis from one background thread. A
 * round of run() copies this process's entry under the mutex, lets go of it for the network work,
 * writes the entry with an expiry, reads back the entries under the region's prefix and swaps them
 * into the view. A command that fails in a round goes through failed(), which drops the connection
 * and empties the view; the next round connects afresh. Callers share just the guarded fields and
 * the atomics with the thread, so of the public calls only stop(), which joins it, can wait for
 * Redis.
 */
#include "service/fleet/room_directory.hpp"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/log.hpp"

namespace bb::service {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading space for an unsigned value, and the end check refuses
  // trailing text: "80x" fails there, "65536" fails the range, and a number too big for unsigned
  // sets ec.
  if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Works on what follows the scheme: "cache:6380/" loses its slash, then splits at the colon into
// host "cache" and port 6380. `why` may be null and is written only on failure.
std::optional<RedisAddress> parse_redis_url(std::string_view url, std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<RedisAddress> {
    if (why) *why = str("directory must be redis://HOST[:PORT]: ", reason);
    return std::nullopt;
  };
  constexpr std::string_view scheme = "redis://";
  if (!url.starts_with(scheme)) return fail("no redis:// scheme");
  std::string_view rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  RedisAddress out;
  // Splitting at the last colon leaves any earlier one in the host, where the character check
  // refuses it, so "a:b:1" is an error. User names, paths and bracketed IPv6 addresses fail the
  // same check.
  const auto colon = rest.rfind(':');
  std::string_view host = colon == std::string_view::npos ? rest : rest.substr(0, colon);
  if (host.empty()) return fail("no host");
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return fail("bad host");
  out.host = std::string(host);
  // A colon promises a port: "cache:" is refused, while "cache" keeps the default.
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    const auto value = parse_port(port);
    if (!value) return fail(str("bad port '", port, "'"));
    out.port = *value;
  }
  return out;
}

namespace {

using nlohmann::json;

// The key names are the format shared with other processes, and from_json() asks for the same
// ones; renaming one makes readers that expect the old name skip the whole entry.
json to_json(const FleetProcess& p) {
  json rooms = json::array();
  for (const auto& r : p.open_rooms)
    rooms.push_back({{"name", r.name}, {"version", r.version}, {"players", r.players}, {"max", r.max_players}});
  return {{"id", p.id},           {"address", p.address},     {"protocol", p.protocol},
          {"players", p.players}, {"rooms", p.rooms},         {"max_rooms", p.max_rooms},
          {"draining", p.draining}, {"open_rooms", std::move(rooms)}};
}

// Entries come from other processes, possibly of other builds: anything malformed is skipped.
std::optional<FleetProcess> from_json(std::string_view text) {
  // With exceptions off, bad JSON comes back as a discarded value. Missing keys and wrong types
  // still throw below and are caught there.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    FleetProcess p;
    p.id = j.at("id").get<std::string>();
    p.address = j.at("address").get<std::string>();
    p.protocol = j.at("protocol").get<std::string>();
    p.players = j.at("players").get<int>();
    p.rooms = j.at("rooms").get<int>();
    p.max_rooms = j.at("max_rooms").get<int>();
    p.draining = j.at("draining").get<bool>();
    for (const auto& r : j.at("open_rooms")) {
      FleetRoom room{r.at("name").get<std::string>(), r.at("version").get<std::string>(), r.at("players").get<int>(),
                     r.at("max").get<int>()};
      // A room with impossible figures is left out and the rest of the entry kept. A room that
      // lacks a field throws instead and costs the whole entry.
      if (room.players < 0 || room.max_players < 1 || room.max_players > 255) continue;
      p.open_rooms.push_back(std::move(room));
    }
    if (p.id.empty() || p.address.empty()) return std::nullopt;
    return p;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Owns one hiredis reply and frees it on scope exit; copying is off because two owners would free
// it twice. It tests false both for a null reply, meaning the connection failed, and for an error
// reply from Redis.
struct Reply {
  redisReply* r = nullptr;
  explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
  ~Reply() {
    if (r) freeReplyObject(r);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  explicit operator bool() const { return r != nullptr && r->type != REDIS_REPLY_ERROR; }
};

}  // namespace

struct RoomDirectory::Impl {
  DirectoryConfig config;
  std::string key_prefix;  // "bb:<region>:proc:"

  mutable std::mutex mutex;  // guards self, have_self, stopping, view
  std::condition_variable wake_cv;
  FleetProcess self;
  bool have_self = false;
  bool stopping = false;
  FleetView view;

  // Written by the directory's thread and read by the accessors without the mutex, hence atomic.
  std::atomic<bool> healthy{false};
  std::atomic<std::uint64_t> errors{0};
  std::atomic<std::uint64_t> rounds{0};
  std::thread thread;

  // Used solely by the directory's thread, so neither this nor reported_down needs the mutex.
  redisContext* redis = nullptr;
  bool reported_down = false;

  std::string url() const { return str("redis://", config.address.host, ":", config.address.port); }

  void disconnect() {
    if (redis) redisFree(redis);
    redis = nullptr;
  }

  // Why a command failed: Redis's own error reply, else the connection's error.
  std::string why(const Reply& reply, std::string_view command) const {
    if (reply.r && reply.r->type == REDIS_REPLY_ERROR) return reply.r->str;
    return redis ? redis->errstr : std::string(command);
  }

  void failed(std::string_view what) {
    ++errors;
    healthy = false;
    // One log line per outage: the flag stays set until a round succeeds, while errors goes on
    // counting each failure.
    if (!reported_down) {
      log_error(str("room directory ", url(), " unreachable (", what, "): serving this process alone until it is back"));
      reported_down = true;
    }
    // Must follow the log line, since `what` can point into the error buffer of the context freed
    // here. Dropping the context also makes the next connect() open a new one.
    disconnect();
    // A directory we cannot read is no directory: place players on this process alone.
    std::lock_guard lock(mutex);
    view.processes.clear();
  }

  bool connect() {
    if (redis) return true;
    const auto ms = config.io_timeout.count();
    // timeval wants seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    redis = redisConnectWithTimeout(config.address.host.c_str(), config.address.port, tv);
    // hiredis reports failure either as null or as a context with err set; the second still has to
    // be freed, which failed() does.
    if (redis == nullptr || redis->err) {
      failed(redis ? redis->errstr : "out of memory");
      return false;
    }
    // The timeout given at connect covers connecting alone; this one bounds the commands.
    redisSetTimeout(redis, tv);
    return true;
  }

  bool write_self(const FleetProcess& p) {
    const std::string key = key_prefix + p.id;
    const std::string value = to_json(p).dump();
    const long long px = std::chrono::duration_cast<std::chrono::milliseconds>(config.expiry).count();
    // Value and expiry go in one command, so the key never exists without an expiry and a process
    // that dies drops out by itself. %b passes pointer and length, so the bytes need no quoting.
    Reply reply(redisCommand(redis, "SET %b %b PX %lld", key.data(), key.size(), value.data(), value.size(), px));
    if (!reply) {
      failed(why(reply, "set"));
      return false;
    }
    return true;
  }

  bool read_fleet(FleetView& out) {
    const std::string pattern = key_prefix + "*";
    std::vector<std::string> keys;
    // SCAN hands back a cursor to continue from and "0" when it is through. A page may be empty
    // before that, so only the cursor ends the loop.
    std::string cursor = "0";
    do {
      Reply reply(redisCommand(redis, "SCAN %s MATCH %b COUNT 500", cursor.c_str(), pattern.data(), pattern.size()));
      if (!reply || reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 2) {
        failed(why(reply, "scan"));
        return false;
      }
      cursor.assign(reply.r->element[0]->str, reply.r->element[0]->len);
      const redisReply* list = reply.r->element[1];
      for (std::size_t i = 0; i < list->elements; ++i) keys.emplace_back(list->element[i]->str, list->element[i]->len);
    } while (cursor != "0");
    out.processes.clear();
    // One MGET per few hundred keys: the directory's load grows with the fleet, not its square.
    // An entry may expire between SCAN and MGET; it reads as nil and is skipped.
    constexpr std::size_t chunk = 256;
    for (std::size_t first = 0; first < keys.size(); first += chunk) {
      // 600 keys are fetched as 256, 256 and 88.
      const std::size_t n = std::min(chunk, keys.size() - first);
      // The pointers refer to the strings in keys, which must not change until the command has
      // been sent.
      std::vector<const char*> argv{"MGET"};
      std::vector<std::size_t> lengths{4};
      for (std::size_t i = first; i < first + n; ++i) {
        argv.push_back(keys[i].data());
        lengths.push_back(keys[i].size());
      }
      Reply reply(redisCommandArgv(redis, static_cast<int>(argv.size()), argv.data(), lengths.data()));
      if (!reply || reply.r->type != REDIS_REPLY_ARRAY) {
        failed(why(reply, "mget"));
        return false;
      }
      for (std::size_t i = 0; i < reply.r->elements; ++i) {
        const redisReply* value = reply.r->element[i];
        if (value->type != REDIS_REPLY_STRING) continue;
        if (auto p = from_json({value->str, value->len})) out.processes.push_back(std::move(*p));
      }
    }
    return true;
  }

  void remove_self(const std::string& id) {
    // A last connection attempt if the link is down. The DEL reply is not checked, because an
    // entry left behind expires anyway.
    if (!redis && !connect()) return;
    const std::string key = key_prefix + id;
    Reply reply(redisCommand(redis, "DEL %b", key.data(), key.size()));
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      // Until the first publish() there is nothing to write, but the fleet is read all the same.
      const bool publish = have_self;
      const FleetProcess me = self;
      lock.unlock();
      FleetView fresh;
      // The steps run in order and stop at the first that fails; that step has already called
      // failed(), so there is no else branch.
      if (connect() && (!publish || write_self(me)) && read_fleet(fresh)) {
        if (reported_down) log_info(str("room directory ", url(), " reachable again"));
        reported_down = false;
        healthy = true;
        lock.lock();
        view = std::move(fresh);
        lock.unlock();
      }
      // Failed rounds count too.
      ++rounds;
      lock.lock();
      // Only stopping ends the wait early. publish() does not notify, so a new entry goes out with
      // the next heartbeat.
      wake_cv.wait_for(lock, config.heartbeat, [&] { return stopping; });
    }
    const bool registered = have_self;
    const std::string id = self.id;
    lock.unlock();
    if (registered) remove_self(id);
    disconnect();
  }
};

RoomDirectory::RoomDirectory(DirectoryConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
  impl_->key_prefix = str("bb:", impl_->config.region, ":proc:");
}

RoomDirectory::~RoomDirectory() { stop(); }

void RoomDirectory::start() {
  if (impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    // Cleared so that the directory can be started again after a stop.
    impl_->stopping = false;
  }
  impl_->thread = std::thread([this] { impl_->run(); });
}

void RoomDirectory::stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that the thread cannot check the flag, miss the change and then sleep
    // through the notification.
    impl_->stopping = true;
  }
  impl_->wake_cv.notify_all();
  // Can take as long as the Redis command in progress and the final removal need, each bounded by
  // io_timeout.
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

bool RoomDirectory::healthy() const { return impl_->healthy; }
std::uint64_t RoomDirectory::errors() const { return impl_->errors; }
std::uint64_t RoomDirectory::rounds() const { return impl_->rounds; }

}  // namespace bb::service

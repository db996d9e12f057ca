#include "service/server.hpp"

#include <enet/enet.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"
#include "service/enet_peers.hpp"
#include "service/fleet/fleet_entry.hpp"
#include "service/fleet/metrics.hpp"
#include "service/fleet/room_directory.hpp"
#include "service/handshake_tracker.hpp"
#include "service/log_limiter.hpp"
#include "service/options.hpp"
#include "service/periodic_tasks.hpp"
#include "service/room_service.hpp"
#include "service/ws_transport.hpp"

namespace bb::service {

static_assert(max_peer_table == ENET_PROTOCOL_MAXIMUM_PEER_ID, "the peer table holds what ENet's peer ids number");

std::optional<std::string> config_error(const ServiceConfig& config) {
  for (const ServerOption& option : server_options())
    if (auto why = value_error(option, config)) return why;
  if (config.max_handshakes > config.max_peers)
    return str("max-handshakes must be at most max-peers (", config.max_peers, "); 0 is half of it");
  ENetAddress bind_address{};
  if (enet_address_set_host_ip(&bind_address, config.bind.c_str()) != 0)
    return str("bind address must be an IPv4 address (0.0.0.0: every interface); got '", config.bind, "'");
  if (!config.directory.empty()) {
    std::string why;
    const auto redis = parse_redis_url(config.directory, &why);
    if (!redis) return why;
    if (!redis->password.empty() && !config.directory_password.empty())
      return std::string("the directory's password is given twice: in its URL and from a file or the environment");
    if (config.public_address.empty() && (config.bind.empty() || config.bind == "0.0.0.0"))
      return std::string("public-address is needed with a directory when listening on every interface");
  }
  // Other processes send players there in a Redirect: it must be what one can carry.
  if (!config.public_address.empty() && !sendable_address(config.public_address))
    return str("public-address must be HOST:PORT of at most ", net::max_address_length,
               " characters (letters, digits, dots and dashes, then a port 1..65535); got '", config.public_address,
               "'");
  if (!config.public_ws_address.empty()) {
    if (config.ws_port < 0) return std::string("public-ws-address needs ws-port");
    if (!sendable_ws_address(config.public_ws_address))
      return str("public-ws-address must be ws://HOST[:PORT][/PATH] or wss://... of at most ", net::max_address_length,
                 " characters (a host of letters, digits, dots and dashes; a path of letters, digits and /._~-); got '",
                 config.public_ws_address, "'");
  } else if (!config.directory.empty() && config.ws_port >= 0 && !sendable_ws_address(ws_address_of(config, 65535))) {
    return str("public-ws-address is needed: '", ws_address_of(config, 65535), "' is longer than a redirect carries");
  }
  if (auto why = ws_config_error(config)) return why;
  return std::nullopt;
}

std::string ws_address_of(const ServiceConfig& config, std::uint16_t bound_ws_port) {
  if (!config.public_ws_address.empty()) return config.public_ws_address;
  const std::string& udp = config.public_address;
  const std::string host = udp.empty() ? config.bind : udp.substr(0, udp.rfind(':'));
  return str(config.ws_cert.empty() ? "ws://" : "wss://", host, ":", bound_ws_port);
}

namespace {

bool enet_ready() {
  static const bool ok = enet_initialize() == 0;
  return ok;
}

// A connect burst (a restart brings every player back at once) is thousands of datagrams within
// a few milliseconds, more than ENet's default buffer holds; what overflows is lost and resent
// only after a second or more. The kernel caps the request at net.core.rmem_max.
constexpr int receive_buffer_bytes = 8 * 1024 * 1024;

// Datagrams the kernel dropped on this socket because its buffer was full; 0 when it cannot say.
std::uint32_t socket_drops(ENetSocket socket) {
  std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof meminfo;
  if (getsockopt(socket, SOL_SOCKET, SO_MEMINFO, meminfo, &size) != 0 ||
      size <= SK_MEMINFO_DROPS * sizeof(std::uint32_t))
    return 0;
  return meminfo[SK_MEMINFO_DROPS];
}

std::string dotted(std::uint32_t address) {
  ENetAddress a{address, 0};
  char text[32] = "?";
  enet_address_get_host_ip(&a, text, sizeof text);
  return text;
}

}  // namespace

// What the transport holds for one peer slot: packets handed to it and not yet released (sent,
// and for reliable ones acknowledged). Kept up to date by the packets' free callback.
struct Backlog {
  std::size_t bytes = 0;
  std::size_t packets = 0;
  std::size_t* total = nullptr;  // the host's sum over all slots
};

void release_backlog(ENetPacket* packet) {
  auto* backlog = static_cast<Backlog*>(packet->userData);
  backlog->bytes -= packet->dataLength;
  --backlog->packets;
  *backlog->total -= packet->dataLength;
}

struct Server::Impl {
  ServiceConfig config;
  std::vector<Backlog> backlogs;  // by peer slot; outlives the host, whose packets point here
  std::size_t queued_bytes = 0;
  ENetHost* host = nullptr;
  std::unique_ptr<RoomService> service;
  std::unique_ptr<WsTransport> ws;  // browser players (--ws-port)
  std::thread thread;
  std::atomic<bool> stop_requested{false};
  int wake_fd = -1;  // written to end the service thread's sleep early (stop, drain)
  std::uint64_t passes = 0;
  // The last time input may have been lost (the socket overflowed) or left unread (a pass ended
  // at its event cap): see RoomService::expire_silent.
  Clock::time_point input_missed_at{};
  std::uint32_t drops_seen = 0;
  std::uint16_t bound_port = 0;

  mutable std::mutex mutex;  // guards error and snapshot
  std::string error;
  ServiceStats snapshot;
  std::uint64_t packets_out = 0;
  std::uint64_t state_packets_out = 0;

  // The transport handshakes under way, and what the host's intercept did with connect requests.
  std::unique_ptr<HandshakeTracker> handshakes;
  std::uint64_t connects_refused_address = 0, connects_refused_full = 0;
  std::uint64_t handshakes_expired = 0, handshakes_evicted = 0;
  LogLimiter refused_address_log, refused_full_log, expired_log, evicted_log;
  // ENet's intercept callback carries no pointer of ours; only the service thread services the
  // host, so this is the Impl whose host is being serviced on this thread.
  static thread_local Impl* serving;
  static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent* event);
  // Whether a connect request may reach the host (see ServiceConfig::max_handshakes).
  bool let_through(const HandshakeTracker::Request& request);
  // Frees a slot for a newcomer: the connection silent the shortest time past its round trip, else
  // the oldest handshake. False when the table holds only players and fresh connections.
  bool make_room(Clock::time_point now);
  // Resets the oldest handshake if it is past a good link's round trip (counted, logged); false
  // when none is.
  bool evict_handshake(Clock::time_point now);
  void refuse(std::uint64_t& counter, LogLimiter& log, std::string_view why, std::uint32_t address);

  // Fleet side (service/fleet): all optional.
  std::unique_ptr<RoomDirectory> directory;
  std::unique_ptr<MetricsEndpoint> metrics;
  std::string process_id;
  std::uint64_t fleet_version = 0;  // the directory's view_version() last handed to the service
  std::atomic<bool> draining{false};
  std::atomic<bool> listening{false};

  FleetProcess describe_self() const {
    const ServiceStats s = service->stats();
    FleetProcess p;
    p.id = process_id;
    p.address = config.public_address.empty() ? str(config.bind, ":", bound_port) : config.public_address;
    if (ws) p.ws_address = ws_address_of(config, ws->port());
    p.protocol = std::to_string(net::protocol_version);
    p.players = static_cast<int>(s.players);
    p.rooms = static_cast<int>(s.rooms);
    p.max_rooms = static_cast<int>(config.max_rooms);
    p.draining = draining;
    p.open_rooms = service->open_rooms();
    return p;
  }
  FleetStatus fleet_status() const {
    FleetStatus f;
    f.directory_configured = directory != nullptr;
    f.directory_healthy = directory && directory->healthy();
    if (directory) f.directory = directory->counters();
    f.redirects = stats_snapshot().redirects;
    f.redirects_unsendable = stats_snapshot().redirects_unsendable;
    f.draining = draining;
    f.ready = listening && !draining && (!directory || directory->healthy());
    return f;
  }

  // Ends the fleet side first (the metrics thread reads the directory and the snapshot; the
  // directory's last act removes this process's entry), then the transport and the rules.
  void release() {
    metrics.reset();
    directory.reset();
    ws.reset();
    handshakes.reset();
    enet_host_destroy(host);
    host = nullptr;
    service.reset();
  }

  void run();
  void wake() const {
    const std::uint64_t one = 1;
    if (wake_fd >= 0 && write(wake_fd, &one, sizeof one) < 0) {}  // full: a wake-up is pending anyway
  }
  // Sleeps until `due`, or (wake_on_input) until the socket has input or wake() is called.
  void sleep_until(Clock::time_point due, bool wake_on_input) const;
  // Takes in and handles what the socket holds and what the WebSocket listener handed over, until
  // the socket is empty, max_events_per_pass were handled, or it is `until`; `now` is kept
  // current.
  struct Intake {
    int handled = 0;
    bool more = false;  // left unread
  };
  static constexpr int max_events_per_pass = 4096;
  Intake take_in(Clock::time_point& now, Clock::time_point until);
  void note_lost_input() {
    const std::uint32_t drops = socket_drops(host->socket);
    if (drops == drops_seen) return;
    drops_seen = drops;
    input_missed_at = Clock::now();
  }
  void handle(const ENetEvent& event, Clock::time_point now);
  // Sends what is ready; `next_look` is when the next pass will look (see RoomService::take_ready).
  void flush(Clock::time_point now, Clock::time_point next_look);
  ServiceStats stats_snapshot() const {
    std::lock_guard lock(mutex);
    return snapshot;
  }
  void refresh_snapshot() {
    ServiceStats s = service->stats();
    s.packets_out = packets_out;
    s.state_packets_out = state_packets_out;
    s.queued_bytes = queued_bytes;
    s.datagrams_in = host->totalReceivedPackets;
    s.bytes_in = host->totalReceivedData;
    s.datagrams_out = host->totalSentPackets;
    s.bytes_out = host->totalSentData;
    s.service_passes = passes;
    s.handshakes = handshakes->count();
    s.connects_refused_address = connects_refused_address;
    s.connects_refused_full = connects_refused_full;
    s.handshakes_expired = handshakes_expired;
    s.handshakes_evicted = handshakes_evicted;
    if (ws) {
      const WsCounters w = ws->counters();
      s.ws_connections = w.connections;
      s.ws_players = ws->players(Clock::now());
      s.ws_messages_in = w.messages_in;
      s.ws_bytes_in = w.bytes_in;
      s.ws_messages_out = w.messages_out;
      s.ws_bytes_out = w.bytes_out;
      s.ws_refused_connections = w.refused_connections;
      s.ws_handshake_timeouts = w.handshake_timeouts;
      s.ws_bad_frames = w.bad_frames;
      s.ws_state_replaced = w.state_replaced;
      s.queued_bytes += w.queued_bytes;
    }
    std::lock_guard lock(mutex);
    snapshot = s;
  }
};

Server::Server(ServiceConfig config) : impl_(std::make_unique<Impl>()) { impl_->config = std::move(config); }

Server::~Server() { stop(); }

bool Server::start() { return start(impl_->config.port, impl_->config.bind); }

bool Server::start(std::uint16_t port, std::string_view bind) {
  Impl& m = *impl_;
  if (m.thread.joinable()) return true;
  auto fail = [&](std::string why) {
    std::lock_guard lock(m.mutex);
    m.error = std::move(why);
    return false;
  };
  m.config.port = port;
  m.config.bind = std::string(bind);
  if (auto why = config_error(m.config)) return fail(*why);
  if (!enet_ready()) return fail("ENet could not be initialised");

  ENetAddress address{};
  address.port = port;
  if (bind.empty() || bind == "0.0.0.0") {
    address.host = ENET_HOST_ANY;
  } else if (enet_address_set_host_ip(&address, m.config.bind.c_str()) != 0) {
    return fail(str("bind address is not an IPv4 address: ", bind));
  }
  m.host = enet_host_create(&address, m.config.max_peers, net::channel_count, 0, 0);
  if (m.host == nullptr) return fail(str("cannot listen on ", bind, ":", unsigned(port)));
  m.backlogs.assign(m.config.max_peers, Backlog{0, 0, &m.queued_bytes});
  enet_socket_set_option(m.host->socket, ENET_SOCKOPT_RCVBUF, receive_buffer_bytes);
  int receive_buffer = 0;
  // Linux reports twice what it grants (the rest is its bookkeeping).
  if (enet_socket_get_option(m.host->socket, ENET_SOCKOPT_RCVBUF, &receive_buffer) == 0 &&
      receive_buffer / 2 < receive_buffer_bytes && m.config.max_peers > 64)
    log_info(str("socket receive buffer ", receive_buffer / 2048, " KiB (net.core.rmem_max): a burst of connects may ",
                 "overflow it and wait for resends; ", receive_buffer_bytes / 1024, " KiB is asked for"));
  m.drops_seen = socket_drops(m.host->socket);
  m.host->checksum = enet_crc32;
  m.host->intercept = &Impl::intercept;
  m.handshakes = std::make_unique<HandshakeTracker>(m.host);
  m.host->maximumPacketSize = net::max_transport_packet;
  m.host->maximumWaitingData = net::max_waiting_data;
  m.bound_port = m.host->address.port;
  m.service = std::make_unique<RoomService>(m.config);
  m.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m.config.ws_port >= 0) {
    m.ws = std::make_unique<WsTransport>(m.config, *m.service, [&m] { m.wake(); });
    std::string why;
    if (!m.ws->start(&why)) {
      m.release();
      close(m.wake_fd);
      m.wake_fd = -1;
      return fail(why);
    }
  }
  m.stop_requested = false;
  m.draining = false;
  m.refresh_snapshot();
  if (!m.config.directory.empty()) {
    std::random_device entropy;
    char id[17];
    std::snprintf(id, sizeof id, "%08x%08x", entropy(), entropy());
    m.process_id = id;
    m.service->set_fleet({}, m.process_id);
    DirectoryConfig dc;
    dc.address = *parse_redis_url(m.config.directory, nullptr);
    if (!m.config.directory_password.empty()) dc.address.password = m.config.directory_password;
    dc.region = m.config.region;
    m.directory = std::make_unique<RoomDirectory>(dc);
    m.directory->publish(m.describe_self());
    m.directory->start();
  }
  if (m.config.metrics_port >= 0) {
    m.metrics = std::make_unique<MetricsEndpoint>([&m] { return m.stats_snapshot(); },
                                                  [&m] { return m.fleet_status(); });
    std::string why;
    const std::string http_bind = bind.empty() ? std::string("0.0.0.0") : std::string(bind);
    if (!m.metrics->start(http_bind, static_cast<std::uint16_t>(m.config.metrics_port), &why)) {
      m.release();
      close(m.wake_fd);
      m.wake_fd = -1;
      return fail(why);
    }
  }
  m.listening = true;
  log_info(str("room service listening on ", bind, ":", unsigned(m.bound_port), " region ", m.config.region,
               " max-peers ", m.config.max_peers, " max-rooms ", m.config.max_rooms));
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  m.stop_requested = true;
  m.wake();
  m.thread.join();
  m.listening = false;
  m.release();  // the WebSocket listener's thread may wake the service until then
  close(m.wake_fd);
  m.wake_fd = -1;
  log_info("room service stopped");
}

bool Server::running() const { return impl_->thread.joinable(); }

void Server::drain() {
  if (impl_->draining.exchange(true)) return;
  impl_->wake();
  log_info("draining: no new rooms; rooms in play go on");
}
bool Server::ready() const { return running() && impl_->fleet_status().ready; }
std::uint16_t Server::metrics_port() const { return impl_->metrics ? impl_->metrics->port() : 0; }
std::uint16_t Server::port() const { return impl_->bound_port; }
std::uint16_t Server::ws_port() const { return impl_->ws ? impl_->ws->port() : 0; }

std::string Server::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

ServiceStats Server::stats() const { return impl_->stats_snapshot(); }

thread_local Server::Impl* Server::Impl::serving = nullptr;

int ENET_CALLBACK Server::Impl::intercept(ENetHost* host, ENetEvent*) {
  Impl* m = serving;
  if (m == nullptr || m->host != host) return 0;
  const auto request = enet_peers::connect_request(host);
  // 1: ENet ignores the datagram, as if it had never come.
  return request && !m->let_through(*request) ? 1 : 0;
}

bool Server::Impl::let_through(const HandshakeTracker::Request& request) {
  if (handshakes->under_way(request)) return true;  // the host ignores a resent request itself
  const auto now = Clock::now();
  // A request ignored here is asked again by a real client's transport (after 0.5 s, 1.5 s, ...);
  // a forged one gets nothing back.
  if (handshakes->from(request.address) + service->load_of(request.address).pending >= config.max_pending_per_address) {
    refuse(connects_refused_address, refused_address_log, "its address holds its share of waiting connections",
           request.address);
    return false;
  }
  // Past the cap the oldest handshake gives way, once a client on a good link would have finished
  // it; a burst of fresher ones (everyone coming back after a restart) may go on up to the table.
  if (handshakes->count() >= handshake_limit(config)) evict_handshake(now);
  if (service->session_count() + handshakes->count() >= config.max_peers && !make_room(now)) {
    refuse(connects_refused_full, refused_full_log,
           "the connection table is full of players and of connections younger than a round trip", request.address);
    return false;
  }
  handshakes->admit(request);
  return true;
}

bool Server::Impl::make_room(Clock::time_point now) {
  if (Session* silent = service->newest_silent(now)) {
    auto* peer = static_cast<ENetPeer*>(silent->peer);
    service->evict_silent(*silent, now);
    // It never said a word: it is forgotten without a goodbye (no datagram to an address that may
    // not want one), which also frees its slot at once.
    peer->data = nullptr;
    enet_peer_reset(peer);
    return true;
  }
  return evict_handshake(now);
}

bool Server::Impl::evict_handshake(Clock::time_point now) {
  // Its answer went out when it began: give the acknowledgement time to come back from a client
  // on a good link first. A handshake reset after its client took the answer leaves that client
  // talking to nobody until it times out.
  constexpr auto grace = std::chrono::milliseconds(100);
  if (!handshakes->reset_oldest(now, grace)) return false;
  ++handshakes_evicted;
  if (const auto n = evicted_log.note(now))
    log_warn(str("handshakes reset to make room, the oldest first: ", n, " since the last such line"));
  return true;
}

void Server::Impl::refuse(std::uint64_t& counter, LogLimiter& log, std::string_view why, std::uint32_t address) {
  ++counter;
  if (const auto n = log.note(Clock::now()))
    log_warn(
        str("connect requests ignored, ", why, ": ", n, " since the last such line (last from ", dotted(address), ")"));
}

void Server::Impl::handle(const ENetEvent& event, Clock::time_point now) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      // Never slow down on its own: a throttled peer silently loses state updates on jitter.
      enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
      enet_peer_ping_interval(event.peer, net::service_ping_interval_ms);
      handshakes->finished(event.peer);
      event.peer->data = service->open_session(event.peer, enet_peers::address_of(event.peer), now,
                                               enet_peers::round_trip(event.peer));
      // Refused: told at once and forgotten, so it holds no slot.
      if (event.peer->data == nullptr)
        enet_peer_disconnect_now(event.peer, static_cast<std::uint32_t>(net::DisconnectCause::server_full));
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      if (auto* session = static_cast<Session*>(event.peer->data))
        service->receive(*session, event.channelID, {event.packet->data, event.packet->dataLength}, now);
      enet_packet_destroy(event.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      if (auto* session = static_cast<Session*>(event.peer->data)) service->close_session(*session);
      event.peer->data = nullptr;
      break;
    }
    case ENET_EVENT_TYPE_NONE: break;
  }
}

void Server::Impl::flush(Clock::time_point now, Clock::time_point next_look) {
  auto send = [&](ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes, std::uint32_t flags) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet == nullptr) return;
    Backlog& backlog = backlogs[enet_peers::slot_of(host, peer)];
    backlog.bytes += packet->dataLength;
    ++backlog.packets;
    queued_bytes += packet->dataLength;
    packet->userData = &backlog;
    packet->freeCallback = release_backlog;
    if (enet_peer_send(peer, channel, packet) != 0)
      enet_packet_destroy(packet);
    else
      ++packets_out;
  };
  for (Session* s : service->take_ready(now, next_look)) {
    if (ws && ws->owns(*s)) {
      ws->send_ready(*s, packets_out, state_packets_out);
      continue;
    }
    auto* peer = static_cast<ENetPeer*>(s->peer);
    for (const auto& p : s->outbox.reliable()) send(peer, net::reliable_channel, p, ENET_PACKET_FLAG_RELIABLE);
    for (const auto& p : s->outbox.state()) send(peer, net::state_channel, p, 0);
    state_packets_out += s->outbox.state().size();
    // In the same datagram as the state: see net::state_ping_interval_ms.
    if (!s->outbox.state().empty() &&
        now - s->last_state_ping >= std::chrono::milliseconds(net::state_ping_interval_ms)) {
      enet_peer_ping(peer);
      s->last_state_ping = now;
    }
    s->outbox.clear_sent();
    const Backlog& backlog = backlogs[enet_peers::slot_of(host, peer)];
    if (backlog.bytes > config.max_queued_bytes || backlog.packets > config.max_queued_packets) {
      // Resetting its queues releases everything held for it now, not when it times out.
      service->drop_backlogged(*s);
      enet_peer_disconnect(peer, static_cast<std::uint32_t>(net::DisconnectCause::bad_messages));
      continue;
    }
    if (s->phase == Session::Phase::closing && s->close_cause) {
      enet_peer_disconnect_later(peer, static_cast<std::uint32_t>(*s->close_cause));
      s->close_cause.reset();
    }
  }
  enet_host_flush(host);
  if (ws) ws->hand_over();
}

void Server::Impl::sleep_until(Clock::time_point due, bool wake_on_input) const {
  timespec timeout{};
  timespec* wait = nullptr;  // for ever
  if (due != Clock::time_point::max()) {
    const auto left = std::max(due - Clock::now(), Clock::duration::zero());
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(whole.count());
    timeout.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole).count());
    wait = &timeout;
  }
  pollfd fds[2] = {{host->socket, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t watched = !wake_on_input ? 0 : wake_fd >= 0 ? 2 : 1;
  if (ppoll(watched > 0 ? fds : nullptr, watched, wait, nullptr) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    if (read(wake_fd, &count, sizeof count) < 0) {}  // already cleared
  }
}

Server::Impl::Intake Server::Impl::take_in(Clock::time_point& now, Clock::time_point until) {
  Intake in;
  ENetEvent event;
  for (bool more = true; more;) {
    // One service call reads what the socket holds, walking the peer table before and after (to
    // send and to acknowledge); the events it queued are then taken without walking it again.
    const auto read_before = host->totalReceivedPackets;
    int result = enet_host_service(host, &event, 0);
    now = Clock::now();
    if (handshakes->survey_due()) handshakes->survey(now);
    more = enet_peers::input_left_unread(result, event, host->totalReceivedPackets - read_before);
    for (; result > 0 && in.handled < max_events_per_pass; ++in.handled) {
      handle(event, now);
      result = enet_host_check_events(host, &event);
    }
    if (result > 0) {
      handle(event, now);
      ++in.handled;
    }
    // What is still unread goes in the next pass, after this one has sent what it has.
    if (in.handled >= max_events_per_pass || (more && now >= until)) {
      in.more = true;
      break;
    }
  }
  if (ws) in.handled += ws->take_arrivals(now);  // gathered like datagrams
  return in;
}

void Server::Impl::run() {
  // Take everything that has arrived, then send each receiver what it got merged, once per pass.
  using Stage = PeriodicTasks::Stage;
  PeriodicTasks tasks(Clock::now());
  // Reasons to wake only: the pass's service call resends and pings, and its flush releases holds.
  tasks.add({.name = "ENet's resends and keep-alive pings",
             .wake_up = [&](Clock::time_point) -> std::optional<Clock::time_point> {
               const auto in = enet_peers::transport_due(host);
               if (!in) return std::nullopt;
               // At least a millisecond: never a spin, whatever ENet keeps queued.
               return Clock::now() + std::max(*in, std::chrono::milliseconds(1));
             }});
  tasks.add({.name = "the end of a hold", .wake_up = [&](Clock::time_point) { return service->next_release(); }});
  const auto handshake_timeout = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(config.handshake_timeout_s));
  tasks.add({.name = "the expiry of silent connections and stale handshakes",
             .period = std::chrono::milliseconds(250),
             .wake_up = [&](Clock::time_point earliest) -> std::optional<Clock::time_point> {
               std::optional<Clock::time_point> due = handshakes->next_expiry(handshake_timeout);
               // A millisecond past the deadline: expire_silent closes connections strictly after it.
               if (auto t = service->next_hello_deadline(input_missed_at))
                 due = std::min(due.value_or(Clock::time_point::max()), *t + std::chrono::milliseconds(1));
               if (!due) return std::nullopt;
               return std::max(*due, earliest);
             },
             // The goodbyes to the connections it closes go out in the same pass.
             .stage = Stage::before_send,
             .task =
                 [&](Clock::time_point now) {
                   note_lost_input();
                   service->expire_silent(now, input_missed_at);
                   if (const auto expired = handshakes->expire(now, handshake_timeout)) {
                     handshakes_expired += expired;
                     if (expired_log.note(now) > 0)
                       log_warn(str("handshakes given up, unanswered after ", config.handshake_timeout_s,
                                    " s: ", handshakes_expired, " since the service started"));
                   }
                 }});
  // No wake-up: nothing changes while the thread sleeps.
  const auto snapshot = tasks.add({.name = "the stats snapshot",
                                   .period = std::chrono::milliseconds(10),
                                   .task = [&](Clock::time_point) { refresh_snapshot(); }});
  if (directory)
    tasks.add({.name = "the directory's publish",
               .period = std::chrono::milliseconds(100),
               .wake_up = PeriodicTasks::at_period_end,
               .task = [&](Clock::time_point) {
                 directory->publish(describe_self());
                 // Copied only when it changed: a large region's view is not small.
                 if (const auto version = directory->view_version(); version != fleet_version) {
                   fleet_version = version;
                   service->set_fleet(directory->view(), process_id);
                 }
               }});
  if (config.status_interval_s > 0)
    tasks.add(
        {.name = "the status line",
         .period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(config.status_interval_s)),
         .wake_up = PeriodicTasks::at_period_end,
         .task = [&](Clock::time_point) {
           const auto s = service->stats();
           log_info(str("status: rooms=", s.rooms, " players=", s.players, " connections=", s.connections,
                        " dropped=", s.dropped_total(), " handshakes=", handshakes->count()));
         }});

  const auto tick = std::chrono::milliseconds(config.tick_ms);
  bool idle = false;
  auto next_pass = Clock::now();
  serving = this;
  while (!stop_requested) {
    ++passes;
    const bool slept = idle;
    if (idle || tick.count() == 0) {
      // With nothing held and nothing arriving the thread sleeps until a row of the table wants
      // it awake (with no tick, this is every pass). Anything arriving wakes it at once.
      sleep_until(tasks.next_wake_up(), true);
    } else {
      // Busy: what arrives waits in the socket until the pass, which reads it all at once. Waking
      // for each datagram would cost a walk over the whole peer table each time.
      sleep_until(next_pass, false);
    }
    const auto pass_start = Clock::now();
    auto now = pass_start;
    const Intake in = take_in(now, pass_start + tick);
    const int handled = in.handled;
    // What is left unread may hold hellos: connections opened so far are not judged silent on it.
    if (handled >= max_events_per_pass) input_missed_at = now;
    tasks.run_due(Stage::before_send, now);
    service->set_draining(draining);
    // What this pass changed is seen by the time its replies arrive; and whatever woke the idle
    // service (a WebSocket listener's count, say) is published.
    if (handled > 0 || slept) tasks.run_now(snapshot, now);
    // A pass woken from sleep by arrivals sends only after gathering for a tick, as any other: a
    // round's first arrivals carry events that are to ride with the round's state.
    if (slept && handled > 0 && tick.count() > 0) {
      next_pass = pass_start + tick;
      idle = false;
      continue;
    }
    // With input left unread the next pass starts at once. State is held no longer than its hold:
    // a room whose hold runs out before the next pass will have taken in (as long as this one
    // took) goes now.
    next_pass = in.more ? now : now + tick;
    flush(now, next_pass + (now - pass_start));
    idle = handled == 0 && service->idle();
    tasks.run_due(Stage::after_send, now);
  }

  // Goodbyes: everyone hears why, then the host waits a little for the disconnects to go out.
  service->shut_down();
  flush(Clock::now(), Clock::now());
  const auto deadline = Clock::now() + std::chrono::milliseconds(500);
  while (service->session_count() > 0 && Clock::now() < deadline) {
    ENetEvent event;
    if (enet_host_service(host, &event, 10) > 0) handle(event, Clock::now());
    if (ws) ws->take_arrivals(Clock::now());
  }
  refresh_snapshot();
}

}  // namespace bb::service

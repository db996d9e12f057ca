// Relay throughput and latency. The service runs in a child process pinned to one core; this
// process is the load generator: full rooms of 15 clients, each streaming a moving robot 20 times
// a second, encoded as the game client does (quantised pose sent where it changed, then the
// robot's stream: fire flag and aim angle). Every update changes the position, the heading and
// the aim, and the aim numbers the update, so that a receiver can tell when it was sent. The
// same load also runs against a bare ENet relay loop (no decoding, no checks) to price the
// service's checks.
//
// Bytes down are whole datagrams: ENet's headers and the CRC32, plus 28 bytes of IP and UDP.
//
// BM_Relay/checked:1/ws_percent:N makes N% of each room's clients browser players on the
// service's WebSocket port (TCP, one message a packet) instead of ENet ones; the same load, so the
// CPU share against ws_percent:0 prices a WebSocket player next to an ENet one. Their bytes down
// are counted apart: WebSocket messages with their framing, without TCP/IP headers.
//
// Run from a release build: build/release/bench/service/bb_bench_service
//   BB_BENCH_ROOMS=100 (default)  BB_BENCH_SECONDS=5  BB_BENCH_ALIGNED=2 (default: random phases
//   to start with, then the game client's rule: pings with the state once a second (with every
//   send until its send clock has settled) and sends on
//   the room clock of the pongs, through the game client's SendClock; the bare relay has no room
//   clock, so its clients keep their phases. 1: clients of a room send in the same tick; 0: random
//   phases)
// Latency is read from full updates (a delta names the right update only if none was lost).
// Beside it, over the same measured window, the service's own histogram of how long it held rooms'
// state (read from its metrics port): hold_p50_le_ms and hold_p99_le_ms are the upper bounds of the
// buckets those quantiles fall in, held_over_10ms the share of releases held longer than 10 ms.
// wakeups_per_s counts the relay process's context switches.
//   BB_BENCH_HOLD_MS (the service's --state-hold-ms; its default when unset)

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/service/relay_process.hpp"
#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/net/protocol/protocol.hpp"
#include "platform/net/send_clock.hpp"
#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"
#include "service/server.hpp"
#include "tests/support/net/ws_socket.hpp"
#include "tests/support/tcp_client.hpp"

namespace {

using namespace bb;
using namespace bb::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int room_size = 15;
constexpr int updates_per_second = 20;
constexpr int generator_threads = 4;
// The aim angle numbers the updates, so a receiver looks up the send time of the update it got.
constexpr int aim_steps = 360;

std::uint32_t now_us() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// The game client's clocks for its send timing and its pings.
double steady_s() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
std::uint32_t steady_ms() {
  return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// ---- the service's hold histogram -------------------------------------------------------------

// How many room releases held their state for how long, by service::relay_hold_bucket_ms.
using HoldCounts = decltype(service::ServiceStats::relay_hold);

void print_hold(const char* title, const HoldCounts& counts) {
  std::fprintf(stderr, "%s", title);
  for (std::size_t b = 0; b < counts.size(); ++b) {
    if (b < service::relay_hold_bucket_ms.size())
      std::fprintf(stderr, " <=%g:", service::relay_hold_bucket_ms[b]);
    else
      std::fprintf(stderr, " more:");
    std::fprintf(stderr, "%llu", (unsigned long long)counts[b]);
  }
  std::fprintf(stderr, "\n");
}

// The hold histogram from the service's metrics port, as a host's scraper sees it.
std::optional<HoldCounts> scrape_hold(std::uint16_t metrics_port) {
  const auto reply = test::http_get(metrics_port, "/metrics");
  if (!reply || reply->status != 200) return std::nullopt;
  HoldCounts counts{};
  std::uint64_t below = 0;
  std::size_t bucket = 0;
  const std::string_view key = "boxbots_relay_hold_seconds_bucket{";
  for (std::size_t at = reply->body.find(key); at != std::string::npos && bucket < counts.size();
       at = reply->body.find(key, at + 1), ++bucket) {
    const std::uint64_t cumulative = std::strtoull(reply->body.c_str() + reply->body.find("} ", at) + 2, nullptr, 10);
    counts[bucket] = cumulative - below;
    below = cumulative;
  }
  if (bucket != counts.size()) return std::nullopt;
  return counts;
}

// The upper bound (ms) of the bucket holding quantile q of the releases; infinity past the last.
double hold_quantile_bound(const HoldCounts& counts, double q) {
  std::uint64_t total = 0;
  for (auto c : counts) total += c;
  std::uint64_t below = 0;
  for (std::size_t b = 0; b < service::relay_hold_bucket_ms.size(); ++b) {
    below += counts[b];
    if (double(below) >= q * double(total)) return service::relay_hold_bucket_ms[b];
  }
  return std::numeric_limits<double>::infinity();
}

// ---- the relays (child process) --------------------------------------------------------------

[[noreturn]] void run_checked_relay(int port_pipe, std::size_t peers) {
  service::ServiceConfig config;
  config.max_peers = peers;
  config.max_rooms = peers / room_size + 8;
  // The shipped hello windows: all clients connect at once, as after a restart, and the table is
  // past nine tenths full.
  // Every generated client comes from one address.
  config.max_connections_per_address = config.max_pending_per_address = peers;
  config.state_hold_ms = env_int("BB_BENCH_HOLD_MS", config.state_hold_ms);
  config.ws_port = 0;
  config.metrics_port = 0;  // the benchmark reads the hold histogram there
  set_log_level(LogLevel::warn);
  service::Server server(config);
  if (!server.start(0, "127.0.0.1")) _exit(1);
  report_ports(port_pipe, {server.port(), server.ws_port(), server.metrics_port()});
  wait_for_stop();
  const auto stats = server.stats();
  print_connection_counts(stats);
  std::fprintf(stderr, "service: entries in %llu out %llu packets out %llu dropped %llu\n",
               (unsigned long long)stats.state_entries_in, (unsigned long long)stats.state_entries_out,
               (unsigned long long)stats.packets_out, (unsigned long long)stats.dropped_total());
  // Since the service started, the clients' first rounds in their rooms included (the benchmark
  // reports the measured window).
  print_hold("service: state held since start (ms):", stats.relay_hold);
  server.stop();
  _exit(0);
}

// The same relay loop with nothing checked: every state packet is passed, as it came, to the other
// members of the sender's room (given by the connect data), merged per receiver per pass.
[[noreturn]] void run_raw_relay(int port_pipe, std::size_t peers) {
  enet_initialize();
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* host = enet_host_create(&address, peers, net::channel_count, 0, 0);
  if (host == nullptr) _exit(1);
  setup_host(host);
  report_ports(port_pipe, {host->address.port, 0, 0});

  struct Member {
    std::uint32_t room = 0;
    std::vector<std::uint8_t> pending;
    bool dirty = false;
  };
  std::unordered_map<std::uint32_t, std::vector<ENetPeer*>> rooms;
  std::vector<ENetPeer*> dirty;
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    wait_for_stop();
    stop = true;
  });
  const auto tick = std::chrono::milliseconds(service::ServiceConfig{}.tick_ms);  // as the service
  while (!stop) {
    const auto pass_end = Clock::now() + tick;
    ENetEvent e;
    int r = 0;
    do {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(pass_end - Clock::now()).count();
      r = enet_host_service(host, &e, enet_uint32(std::max<long long>(left, 1)));
      while (r > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
          enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
          auto* m = new Member{e.data, {}, false};
          e.peer->data = m;
          rooms[e.data].push_back(e.peer);
        } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          auto* from = static_cast<Member*>(e.peer->data);
          for (ENetPeer* p : rooms[from->room]) {
            if (p == e.peer) continue;
            auto* m = static_cast<Member*>(p->data);
            m->pending.insert(m->pending.end(), e.packet->data, e.packet->data + e.packet->dataLength);
            if (!m->dirty) {
              m->dirty = true;
              dirty.push_back(p);
            }
          }
          enet_packet_destroy(e.packet);
        }
        r = enet_host_service(host, &e, 0);
      }
    } while (Clock::now() < pass_end && !stop);
    for (ENetPeer* p : dirty) {
      auto* m = static_cast<Member*>(p->data);
      ENetPacket* packet = enet_packet_create(m->pending.data(), m->pending.size(), 0);
      if (enet_peer_send(p, net::state_channel, packet) != 0) enet_packet_destroy(packet);
      m->pending.clear();
      m->dirty = false;
    }
    dirty.clear();
    enet_host_flush(host);
  }
  waiter.join();
  _exit(0);
}

// ---- the load generator ----------------------------------------------------------------------

struct GeneratorResult {
  std::vector<std::uint32_t> latencies_us;
  std::uint64_t entry_bytes_sent = 0;  // one robot update as a merged state entry: key and state
  std::uint64_t updates_received = 0;
  std::uint64_t bytes_received = 0;  // UDP payload
  std::uint64_t datagrams_received = 0;
  std::uint64_t ws_bytes_received = 0;       // WebSocket messages and their framing
  std::uint64_t state_packets_received = 0;  // of the datagrams, those with state in them
  std::uint64_t pongs_received = 0;
  std::uint64_t updates_sent = 0;
  double connect_s = 0;  // from the first connect until every client was connected
  bool ok = true;
};

struct Generator {
  int first_room = 0;
  int rooms = 0;
  bool checked = true;
  int phases = 1;  // BB_BENCH_ALIGNED
  std::uint16_t port = 0;
  std::uint16_t ws_port = 0;
  int ws_percent = 0;  // of each room's clients, on the WebSocket port
  int epoll_fd = -1;

  ENetHost* host = nullptr;
  struct Client {
    ENetPeer* peer = nullptr;
    std::unique_ptr<test::WsSocket> ws;  // a browser player instead of peer
    std::int32_t view_id = 0;
    bool joined = false;
    bool welcomed = false;
    double phase = 0;  // seconds into each 50 ms period, to start with
    net_detail::SendClock send_clock{1.0 / updates_per_second};
    std::uint32_t last_ping_ms = 0;
    bool pinged = false;
    // The robot: drives round a circle of its own, turning and sweeping its aim as it goes.
    Vec3 centre{0.0f};
    std::uint64_t update = 0;
    std::optional<net_detail::StateSender> sender;
    // As a receiver: the state last received from each robot of the room.
    std::array<std::optional<net_detail::StateRecord>, room_size> latest;
    std::array<std::uint32_t, aim_steps> sent_at_us{};  // by update % aim_steps
  };
  // (room, view id) -> the client streaming it; view ids name robots within a room.
  std::unordered_map<std::uint64_t, std::size_t> by_view;
  static std::uint64_t view_key(std::size_t room, std::int32_t view_id) {
    return std::uint64_t(room) << 32 | std::uint32_t(view_id);
  }
  std::vector<Client> clients;
  std::unordered_map<ENetPeer*, std::size_t> index;
  GeneratorResult result;
  bool measuring = false;

  void send(Client& c, const net::Operation& op, bool reliable = true) {
    std::vector<std::uint8_t> bytes;
    net::encode(op, bytes);
    const auto channel = net::channel_of(net::id_of(op));
    const bool acknowledged = reliable && channel == 0;
    if (c.ws) {
      c.ws->send_packet(static_cast<std::uint8_t>(channel | (acknowledged ? 0x80 : 0)), bytes);
      return;
    }
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), acknowledged ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(c.peer, channel, p) != 0) enet_packet_destroy(p);
  }

  void on_packet(Client& c, std::span<const std::uint8_t> data, std::uint32_t now, std::uint8_t channel) {
    if (measuring && channel == net::state_channel) ++result.state_packets_received;
    while (!data.empty()) {
      std::span<const std::uint8_t> before = data;
      net::Event ev;
      if (net::decode_event(data, ev) == net::Fault::none) {
        if (auto* joined = std::get_if<net::RoomJoined>(&ev)) {
          c.view_id = net::make_view_id(joined->actor, 1);
          c.joined = true;
          send(c, net::Instantiate{c.view_id, "Player", {}, {}, 0, {}});
        } else if (auto* failed = std::get_if<net::JoinFailed>(&ev)) {
          std::fprintf(stderr, "generator: join failed: %s\n", std::string(net::name_of(failed->cause)).c_str());
        } else if (auto* gone = std::get_if<net::Disconnect>(&ev)) {
          std::fprintf(stderr, "generator: disconnected: %s\n", std::string(net::name_of(gone->cause)).c_str());
        } else if (std::holds_alternative<net::Welcome>(ev)) {
          c.welcomed = true;
        } else if (auto* state = std::get_if<net::StateEvent>(&ev)) {
          for (const auto& e : state->entries) record(c, e, now);
        } else if (auto* pong = std::get_if<net::Pong>(&ev)) {
          if (measuring) ++result.pongs_received;
          // As NetworkClient: the ping left a round trip ago.
          const double round_trip = double(steady_ms() - pong->client_time_ms) / 1000.0;
          c.send_clock.lock(steady_s() - round_trip, double(pong->room_time_ms) / 1000.0);
        }
        continue;
      }
      // The bare relay passes client State messages through unchanged.
      data = before;
      net::Operation op;
      if (net::decode_operation(data, op) != net::Fault::none) break;
      if (auto* state = std::get_if<net::State>(&op))
        for (const auto& e : state->entries) record(c, e, now);
    }
  }

  // Decodes an update as a receiving client would and reads its number back from the aim.
  // Every update is read (a receiver must hold its sender's state when the measured window
  // opens), those in the window counted.
  void record(Client& receiver, const net::StateEntry& entry, std::uint32_t now) {
    const std::size_t room = std::size_t(&receiver - clients.data()) / room_size;
    auto sender = by_view.find(view_key(room, entry.view_id));
    if (sender == by_view.end()) return;
    const auto stamp = net_detail::stamp_of(entry.bytes, entry.bits());
    if (!stamp) return;
    auto& held = receiver.latest[sender->second % room_size];
    // Updates come 50 ms apart here, in order: the stamp unwraps against the state held (the game
    // client unwraps by arrival times, see RemoteTimeline).
    const std::int64_t unwrapped = held ? held->stamp + ((*stamp - held->stamp) & 255) : *stamp;
    net_detail::DecodedState decoded;
    if (net_detail::decode_state(entry.bytes, entry.bits(), unwrapped, held ? &*held : nullptr, decoded) !=
            net_detail::StateDecode::applied ||
        !decoded.stream_bit)
      return;
    StateStream stream(entry.bytes, *decoded.stream_bit, entry.bits(), decoded.full,
                       decoded.full ? std::span<const StateStream::Value>() : std::span(held->stream));
    stream.read_bool();
    const std::int32_t aim = stream.read_int32();
    decoded.record.stream = stream.values();
    held = std::move(decoded.record);
    if (!measuring || stream.failed() || aim < -180 || aim >= aim_steps - 180) return;
    ++result.updates_received;
    result.latencies_us.push_back(now - clients[sender->second].sent_at_us[std::size_t(aim + 180)]);
  }

  // The next update of c's robot, encoded as the game client encodes it.
  net::StateEntry next_update(Client& c) {
    const std::uint64_t k = c.update++;
    // 2 radians a second round a circle of 2 units: 4 units a second, a robot's top speed.
    const float turn = float(k) * 0.1f;
    const Vec3 position = c.centre + 2.0f * Vec3(std::cos(turn), std::sin(turn), 0.0f);
    const auto pose = net_detail::quantise(position, quat_from_z(turn * rad_to_deg + 90.0f));
    StateStream stream;
    stream.write((k / 10) % 2 == 1);                  // fire flag
    stream.write(std::int32_t(k % aim_steps) - 180);  // aim, whole degrees
    net::StateEntry entry{c.view_id, {}, 0};
    if (!c.sender) c.sender.emplace(pose);
    // Stamped with the update's own time, 50 ms apart.
    const std::size_t bits = c.sender->write(std::int64_t(k * 25), pose, stream.values(), entry.bytes);
    entry.unused_bits = std::uint8_t(entry.bytes.size() * 8 - bits);
    c.sent_at_us[k % aim_steps] = now_us();
    return entry;
  }

  void pump(int timeout_ms) {
    ENetEvent e;
    int r = enet_host_service(host, &e, timeout_ms);
    while (r > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT && checked) {
        // One game version per room, so that each room fills with its own clients.
        const std::size_t i = index[e.peer];
        send(clients[i],
             net::Hello{net::protocol_version, "bench-" + std::to_string(first_room + int(i / room_size)), "c"});
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        on_packet(clients[index[e.peer]], {e.packet->data, e.packet->dataLength}, now_us(), e.channelID);
        enet_packet_destroy(e.packet);
      }
      r = enet_host_service(host, &e, 0);
    }
    if (epoll_fd < 0) return;
    epoll_event ready[256];
    for (int n = epoll_wait(epoll_fd, ready, 256, 0); n > 0; n = n == 256 ? epoll_wait(epoll_fd, ready, 256, 0) : 0) {
      for (int k = 0; k < n; ++k) {
        Client& c = clients[ready[k].data.u64];
        c.ws->poll();
        for (auto& m : c.ws->take_messages())
          if (m.opcode == 2 && !m.payload.empty())
            on_packet(c, std::span<const std::uint8_t>(m.payload).subspan(1), now_us(), m.payload[0] & 0x0f);
      }
    }
  }

  bool wait(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pump(1);
    }
    return true;
  }

  void run(double warmup_s, double measure_s, std::atomic<int>& ready, int total_threads) {
    const std::size_t n = std::size_t(rooms) * room_size;
    host = enet_host_create(nullptr, n, net::channel_count, 0, 0);
    setup_host(host);
    clients.resize(n);
    std::mt19937 random(std::uint32_t(first_room) + 1);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    double room_phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t room = std::uint32_t(first_room) + std::uint32_t(i / room_size);
      if (i % room_size == 0) room_phase = std::uniform_real_distribution<double>(0, 0.05)(random);
      if (checked && int(i % room_size) < room_size * ws_percent / 100) {
        if (epoll_fd < 0) epoll_fd = epoll_create1(EPOLL_CLOEXEC);
        clients[i].ws = std::make_unique<test::WsSocket>();
        if (!clients[i].ws->connect(ws_port) || !clients[i].ws->upgrade()) {
          std::fprintf(stderr, "generator: WebSocket client %zu could not connect\n", i);
          result.ok = false;
        }
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.u64 = i;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, clients[i].ws->fd(), &watch);
        send(clients[i], net::Hello{net::protocol_version, "bench-" + std::to_string(room), "c"});
      } else {
        clients[i].peer = enet_host_connect(host, &address, net::channel_count, room);
        enet_peer_ping_interval(clients[i].peer, net::client_enet_ping_interval_ms);  // as the game client
        index[clients[i].peer] = i;
      }
      clients[i].phase = phases == 1 ? room_phase : std::uniform_real_distribution<double>(0, 0.05)(random);
      clients[i].centre = Vec3(std::uniform_real_distribution<float>(-70, 70)(random),
                               std::uniform_real_distribution<float>(-70, 70)(random), 0.0f);
    }
    auto connected = [](const Client& c) {
      return c.ws ? c.ws->upgraded() : c.peer->state == ENET_PEER_STATE_CONNECTED;
    };
    const auto connecting = Clock::now();
    result.ok = result.ok && wait([&] { return std::all_of(clients.begin(), clients.end(), connected); }, 20s);
    result.connect_s = std::chrono::duration<double>(Clock::now() - connecting).count();
    if (!result.ok)
      std::fprintf(stderr, "generator: %zu of %zu connected\n",
                   std::size_t(std::count_if(clients.begin(), clients.end(), connected)), n);
    if (checked && result.ok) {
      // Hellos went out on connection (the service closes connections that stay silent).
      result.ok = wait(
          [&] { return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.welcomed; }); }, 20s);
      for (int r = 0; r < rooms && result.ok; ++r) {
        Client& creator = clients[std::size_t(r) * room_size];
        send(creator, net::CreateRoom{"", room_size, true, true});
        result.ok = wait([&] { return creator.joined; }, 10s);
        if (!result.ok) std::fprintf(stderr, "generator: room %d not created\n", first_room + r);
        for (int k = 1; k < room_size; ++k) {
          Client& c = clients[std::size_t(r) * room_size + std::size_t(k)];
          send(c, net::JoinRandomRoom{});
        }
      }
      result.ok =
          result.ok &&
          wait([&] { return std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.joined; }); },
               20s);
      if (!result.ok) std::fprintf(stderr, "generator: not every client got into its room\n");
    } else {
      for (std::size_t i = 0; i < n; ++i) clients[i].view_id = net::make_view_id(int(i % room_size) + 1, 1);
    }
    // A view id names one robot within its room; rooms here are told apart by their clients.
    for (std::size_t i = 0; i < n; ++i) by_view[view_key(i / room_size, clients[i].view_id)] = i;
    ++ready;
    while (ready.load() < total_threads) pump(1);

    const auto start = Clock::now();
    const auto measure_from = start + std::chrono::duration<double>(warmup_s);
    const auto end = measure_from + std::chrono::duration<double>(measure_s);
    const double period = 1.0 / updates_per_second;
    std::vector<std::uint64_t> sent_periods(n, 0);
    std::uint64_t bytes_at_start = 0, datagrams_at_start = 0, ws_bytes_at_start = 0;
    auto ws_bytes = [&] {
      std::uint64_t b = 0;
      for (const auto& c : clients) b += c.ws ? c.ws->bytes_read() : 0;
      return b;
    };
    while (Clock::now() < end) {
      const auto now = Clock::now();
      if (!measuring && now >= measure_from) {
        measuring = true;
        bytes_at_start = host->totalReceivedData;
        datagrams_at_start = host->totalReceivedPackets;
        ws_bytes_at_start = ws_bytes();
      }
      const double t = std::chrono::duration<double>(now - start).count();
      const double now_s = steady_s();
      for (std::size_t i = 0; i < n; ++i) {
        Client& c = clients[i];
        if (t < c.phase) continue;
        bool ping = false;
        if (phases == 2) {
          if (!c.send_clock.due(now_s)) continue;
          // As the game client: a ping a second with the state, and with every send while the
          // send clock settles.
          const std::uint32_t now_ms = steady_ms();
          ping = checked && (!c.pinged || now_ms - c.last_ping_ms >= 1000 || c.send_clock.settling());
          if (ping) {
            c.last_ping_ms = now_ms;
            c.pinged = true;
          }
        } else {
          const auto due = std::uint64_t((t - c.phase) / period + 1);
          if (due <= sent_periods[i]) continue;
          sent_periods[i] = due;
        }
        net::StateEntry entry = next_update(c);
        if (measuring) {
          net::StateEventWriter one;
          one.add(entry.view_id, entry.bytes, entry.bits());
          result.entry_bytes_sent += one.encoded_size() - 3;  // less the message's id, length, count
          ++result.updates_sent;
        }
        send(c, net::State{{std::move(entry)}});
        // After the state, as the game client: the service holds the pong with the room's state.
        if (ping) send(c, net::Ping{c.last_ping_ms}, /*reliable=*/false);
      }
      enet_host_flush(host);
      pump(0);
      std::this_thread::sleep_for(200us);
    }
    result.bytes_received = host->totalReceivedData - bytes_at_start;
    result.datagrams_received = host->totalReceivedPackets - datagrams_at_start;
    result.ws_bytes_received = ws_bytes() - ws_bytes_at_start;
    for (auto& c : clients)
      if (c.peer != nullptr) enet_peer_reset(c.peer);
    enet_host_destroy(host);
    clients.clear();
    if (epoll_fd >= 0) close(epoll_fd);
  }
};

void BM_Relay(benchmark::State& state) {
  const bool checked = state.range(0) == 1;
  const int ws_percent = static_cast<int>(state.range(1));
  const int rooms = env_int("BB_BENCH_ROOMS", 100);
  const double seconds = env_int("BB_BENCH_SECONDS", 5);
  const int phases = env_int("BB_BENCH_ALIGNED", 2);
  const std::size_t peers = std::size_t(rooms) * room_size + 16;
  enet_initialize();

  for (auto _ : state) {
    RelayProcess relay([&](int port_pipe) {
      if (checked) run_checked_relay(port_pipe, peers);
      run_raw_relay(port_pipe, peers);
    });
    if (relay.pid < 0) return state.SkipWithError("relay did not start");
    const pid_t child = relay.pid;
    const std::uint16_t ports[2] = {relay.port, relay.ws_port};
    std::vector<Generator> generators(generator_threads);
    std::atomic<int> ready{0};
    int room = 0;
    for (int t = 0; t < generator_threads; ++t) {
      generators[std::size_t(t)].first_room = room;
      generators[std::size_t(t)].rooms = rooms / generator_threads + (t < rooms % generator_threads ? 1 : 0);
      generators[std::size_t(t)].checked = checked;
      generators[std::size_t(t)].phases = phases;
      generators[std::size_t(t)].port = ports[0];
      generators[std::size_t(t)].ws_port = ports[1];
      generators[std::size_t(t)].ws_percent = ws_percent;
      room += generators[std::size_t(t)].rooms;
    }
    const double warmup = 1.0;
    std::vector<std::thread> threads;
    for (auto& g : generators) threads.emplace_back([&] { g.run(warmup, seconds, ready, generator_threads); });
    // CPU of the relay over the measured window only.
    while (ready.load() < generator_threads) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    const auto hold_before = relay.metrics_port != 0 ? scrape_hold(relay.metrics_port) : std::nullopt;
    const double cpu_before = cpu_seconds_of(child);
    const std::uint64_t switches_before = context_switches_of(child);
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpu_seconds_of(child) - cpu_before;
    const std::uint64_t switches = context_switches_of(child) - switches_before;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    auto hold = relay.metrics_port != 0 ? scrape_hold(relay.metrics_port) : std::nullopt;
    if (hold && hold_before) {
      for (std::size_t b = 0; b < hold->size(); ++b) (*hold)[b] -= (*hold_before)[b];
    } else {
      hold.reset();
    }
    for (auto& t : threads) t.join();
    relay.stop();

    GeneratorResult all;
    for (auto& g : generators) {
      all.ok = all.ok && g.result.ok;
      all.latencies_us.insert(all.latencies_us.end(), g.result.latencies_us.begin(), g.result.latencies_us.end());
      all.updates_received += g.result.updates_received;
      all.updates_sent += g.result.updates_sent;
      all.bytes_received += g.result.bytes_received;
      all.datagrams_received += g.result.datagrams_received;
      all.ws_bytes_received += g.result.ws_bytes_received;
      all.state_packets_received += g.result.state_packets_received;
      all.pongs_received += g.result.pongs_received;
      all.entry_bytes_sent += g.result.entry_bytes_sent;
      all.connect_s = std::max(all.connect_s, g.result.connect_s);
    }
    if (!all.ok) return state.SkipWithError("clients could not connect or join");
    std::sort(all.latencies_us.begin(), all.latencies_us.end());
    auto percentile = [&](double p) {
      return all.latencies_us.empty() ? 0.0
                                      : double(all.latencies_us[std::size_t(p * double(all.latencies_us.size() - 1))]);
    };
    const double clients = double(rooms) * room_size;
    const double ws_clients = double(rooms) * double(room_size * ws_percent / 100);
    const double enet_clients = clients - ws_clients;
    constexpr double ip_udp_header = 28;
    state.counters["rooms"] = rooms;
    state.counters["wakeups_per_s"] = double(switches) / wall;
    if (hold) {
      // Over the same window as the latency: how long the service held rooms' state.
      print_hold("relay: state held in the measured window (ms):", *hold);
      std::uint64_t releases = 0, over_10ms = 0;
      for (std::size_t b = 0; b < hold->size(); ++b) {
        releases += (*hold)[b];
        if (b >= service::relay_hold_bucket_ms.size() || service::relay_hold_bucket_ms[b] > 10) over_10ms += (*hold)[b];
      }
      state.counters["hold_p50_le_ms"] = hold_quantile_bound(*hold, 0.50);
      state.counters["hold_p99_le_ms"] = hold_quantile_bound(*hold, 0.99);
      state.counters["held_over_10ms"] = releases == 0 ? 0 : double(over_10ms) / double(releases);
    }
    state.counters["connect_s"] = all.connect_s;
    state.counters["cpu_share"] = cpu / wall;
    state.counters["updates_in_per_s"] = double(all.updates_sent) / seconds;
    state.counters["updates_relayed_per_s"] = double(all.updates_received) / seconds;
    state.counters["delivered"] = all.updates_sent == 0
                                      ? 0
                                      : double(all.updates_received) / double(all.updates_sent * (room_size - 1));
    state.counters["datagrams_down_per_s"] = double(all.datagrams_received) / seconds;
    state.counters["p50_ms"] = percentile(0.50) / 1000.0;
    state.counters["p99_ms"] = percentile(0.99) / 1000.0;
    // Per ENet client, and per browser player apart.
    state.counters["down_kbit_per_client"] = enet_clients == 0 ? 0
                                                               : (double(all.bytes_received) +
                                                                  ip_udp_header * double(all.datagrams_received)) *
                                                                     8 / 1000 / enet_clients / seconds;
    state.counters["down_datagrams_per_client"] = enet_clients == 0
                                                      ? 0
                                                      : double(all.datagrams_received) / enet_clients / seconds;
    state.counters["ws_down_kbit_per_client"] = ws_clients == 0
                                                    ? 0
                                                    : double(all.ws_bytes_received) * 8 / 1000 / ws_clients / seconds;
    state.counters["cpu_us_per_client_s"] = cpu / wall / clients * 1e6;  // relay CPU per player-second
    state.counters["state_packets_per_client"] = double(all.state_packets_received) / clients / seconds;
    state.counters["pongs_per_client"] = double(all.pongs_received) / clients / seconds;
    state.counters["robot_entry_bytes"] = all.updates_sent == 0
                                              ? 0
                                              : double(all.entry_bytes_sent) / double(all.updates_sent);
  }
}

BENCHMARK(BM_Relay)
    ->ArgNames({"checked", "ws_percent"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 100})
    ->Args({1, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

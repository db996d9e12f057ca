// A connect burst: the service as shipped, and 1,500 players (BB_BENCH_PLAYERS), each on a
// loopback address of its own as players are on the internet, connecting at once as after a
// restart; each says hello once connected and asks for a room once welcomed, as the game does.
// burst_s is the time until every one is in a room. flood:N runs the burst during a flood of N
// connect requests a second from 1,024 other addresses that never answer (as forged senders do),
// begun a second before; cpu_share_flood is the service's CPU share in that second, and
// flood_bytes_back_ratio what the service sent the flood's addresses for each byte they sent.
//
// Run from a release build: build/release/bench/service/bb_bench_connect
//   BB_BENCH_MAX_HANDSHAKES (the service's --max-handshakes; its default when unset)

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "bench/service/relay_process.hpp"
#include "platform/core/log.hpp"
#include "platform/net/protocol/protocol.hpp"
#include "service/server.hpp"
#include "tests/support/net/connect_flood.hpp"

namespace {

using namespace bb;
using namespace bb::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int generator_threads = 4;
constexpr std::uint8_t room_size = 15;

[[noreturn]] void run_shipped_relay(int port_pipe) {
  set_log_level(LogLevel::warn);
  service::ServiceConfig config;
  config.max_handshakes = std::size_t(env_int("BB_BENCH_MAX_HANDSHAKES", int(config.max_handshakes)));
  service::Server server{config};
  if (!server.start(0, "127.0.0.1")) _exit(1);
  report_ports(port_pipe, {server.port(), 0, 0});
  wait_for_stop();
  print_connection_counts(server.stats());
  server.stop();
  _exit(0);
}

// The players of one generator thread, each with an ENet host bound to an address of its own.
struct BurstCrowd {
  struct Player {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool joined = false;
    bool lost = false;
  };
  std::vector<Player> players;
  Clock::time_point done{};

  BurstCrowd(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      ENetAddress from{};
      from.host = htonl(0x7f020000u + std::uint32_t(i) + 1);  // 127.2.x.y
      ENetHost* host = enet_host_create(&from, 1, net::channel_count, 0, 0);
      if (host == nullptr) continue;
      setup_host(host);
      players.push_back({host});
    }
  }
  ~BurstCrowd() {
    for (auto& p : players) enet_host_destroy(p.host);
  }

  static void send(ENetPeer* peer, const net::Operation& op) {
    std::vector<std::uint8_t> bytes;
    net::encode(op, bytes);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, net::reliable_channel, packet) != 0) enet_packet_destroy(packet);
  }

  void run(std::uint16_t port, Clock::time_point deadline) {
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    for (auto& p : players) {
      p.peer = enet_host_connect(p.host, &to, net::channel_count, 0);
      enet_host_flush(p.host);
    }
    std::size_t joined = 0;
    while (joined < players.size() && Clock::now() < deadline) {
      for (auto& p : players) {
        ENetEvent e;
        for (int r = enet_host_service(p.host, &e, 0); r > 0; r = enet_host_check_events(p.host, &e)) {
          if (e.type == ENET_EVENT_TYPE_CONNECT) send(p.peer, net::Hello{net::protocol_version, "1.0", "burst"});
          if (e.type == ENET_EVENT_TYPE_DISCONNECT) p.lost = true;
          if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
          std::span<const std::uint8_t> data(e.packet->data, e.packet->dataLength);
          net::Event event;
          while (!data.empty() && net::decode_event(data, event) == net::Fault::none) {
            if (std::holds_alternative<net::Welcome>(event)) send(p.peer, net::CreateRoom{"", room_size, true, true});
            if (std::holds_alternative<net::RoomJoined>(event) && !p.joined) {
              p.joined = true;
              ++joined;
            }
          }
          enet_packet_destroy(e.packet);
        }
      }
      std::this_thread::sleep_for(100us);
    }
    done = Clock::now();
  }
};

void BM_ConnectBurst(benchmark::State& state) {
  const int players = env_int("BB_BENCH_PLAYERS", 1500);
  const int flood_rate = int(state.range(0));
  enet_initialize();
  // A socket per player and per flooding address.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  for (auto _ : state) {
    RelayProcess relay(run_shipped_relay);
    if (relay.pid < 0) return state.SkipWithError("relay did not start");
    std::vector<std::unique_ptr<BurstCrowd>> crowds;
    for (int t = 0; t < generator_threads; ++t) {
      const int first = players * t / generator_threads;
      crowds.push_back(std::make_unique<BurstCrowd>(first, players * (t + 1) / generator_threads - first));
    }
    test::ConnectFlood flood(relay.port, flood_rate > 0 ? 1024 : 0, "127.3.0.1");
    if (!flood.ok()) return state.SkipWithError("could not bind the flood's addresses");
    std::atomic<bool> flood_over{false};
    std::thread flooder([&] {
      if (flood_rate > 0) flood.run(flood_rate, flood_over);
    });
    double flood_cpu = 0;
    if (flood_rate > 0) {
      const double before = cpu_seconds_of(relay.pid);
      std::this_thread::sleep_for(1s);
      flood_cpu = cpu_seconds_of(relay.pid) - before;
    }
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (auto& crowd : crowds) threads.emplace_back([&, c = crowd.get()] { c->run(relay.port, start + 30s); });
    for (auto& t : threads) t.join();
    flood_over = true;
    flooder.join();
    relay.stop();

    double seconds = 0;
    std::size_t joined = 0, lost = 0, created = 0;
    for (auto& crowd : crowds) {
      seconds = std::max(seconds, std::chrono::duration<double>(crowd->done - start).count());
      created += crowd->players.size();
      for (auto& p : crowd->players) {
        joined += p.joined;
        lost += p.lost;
      }
    }
    if (created < std::size_t(players)) return state.SkipWithError("could not bind a loopback address per player");
    state.counters["players"] = double(players);
    state.counters["in_rooms"] = double(joined);
    state.counters["lost"] = double(lost);
    state.counters["burst_s"] = seconds;
    if (flood_rate > 0) {
      state.counters["flood_sent_per_s"] = double(flood.sent()) / (1.0 + seconds);
      state.counters["cpu_share_flood"] = flood_cpu;
      state.counters["flood_bytes_back_ratio"] = double(flood.bytes_back()) /
                                                 double(std::max<std::size_t>(flood.bytes_sent(), 1));
    }
  }
}

BENCHMARK(BM_ConnectBurst)
    ->ArgName("flood")
    ->Arg(0)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Connection floods against the real service on loopback: connect requests that never finish the
// transport handshake (from one address, or from many as forged senders would), and connections
// that finish it but never say hello, dialled again as they are dropped. Through each a fresh
// player still connects and joins a room, players already in rooms play on, every refusal is
// counted, and what the service sends to senders that never answer stays small.
// 127.0.0.0/8 is all loopback, so every socket here can have an address of its own.

#include <arpa/inet.h>
#include <enet/enet.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "platform/core/log.hpp"
#include "service/fleet/metrics.hpp"
#include "service/room_service.hpp"
#include "tests/service/service_fixture.hpp"
#include "tests/support/net/connect_flood.hpp"

namespace bb::test {
namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// Transport connections from addresses of their own that finish the handshake and never say
// hello, each dialled again at once when it is dropped or not connected within half a second.
// The service may drop one without a word: a silent peer notices within half a second.
class SilentCrowd {
 public:
  SilentCrowd(std::uint16_t port, int addresses, int per_address) {
    enet_address_set_host_ip(&service_, "127.0.0.1");
    service_.port = port;
    for (int i = 0; i < addresses; ++i) {
      ENetAddress from{};
      from.host = htonl(0x7f010002u + std::uint32_t(i));  // 127.1.0.2, ...
      ENetHost* host = enet_host_create(&from, std::size_t(per_address), channel_count, 0, 0);
      host->checksum = enet_crc32;
      hosts_.push_back(host);
      for (int k = 0; k < per_address; ++k) dial(host);
    }
  }
  ~SilentCrowd() {
    for (ENetHost* h : hosts_) enet_host_destroy(h);
  }

  void run(const std::atomic<bool>& stop) {
    while (!stop) {
      for (ENetHost* h : hosts_) {
        ENetEvent e;
        for (int r = enet_host_service(h, &e, 0); r > 0; r = enet_host_check_events(h, &e)) {
          if (e.type == ENET_EVENT_TYPE_CONNECT) dialled_.erase(e.peer);
          if (e.type == ENET_EVENT_TYPE_DISCONNECT) dial(h);
          if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
        for (ENetPeer* p = h->peers; p < h->peers + h->peerCount; ++p) {
          auto it = dialled_.find(p);
          if (it != dialled_.end() && Clock::now() - it->second > 500ms) {
            enet_peer_reset(p);
            dialled_.erase(it);
            dial(h);
          }
        }
      }
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  void dial(ENetHost* host) {
    ENetPeer* p = enet_host_connect(host, &service_, channel_count, 0);
    if (p == nullptr) return;
    enet_peer_ping_interval(p, 100);
    enet_peer_timeout(p, 1, 400, 500);
    dialled_[p] = Clock::now();
  }

  ENetAddress service_{};
  std::vector<ENetHost*> hosts_;
  std::map<ENetPeer*, Clock::time_point> dialled_;  // not yet connected
};

// Runs `attack` on a thread of its own while the test goes on; stops it when it goes.
class Background {
 public:
  explicit Background(std::function<void(const std::atomic<bool>&)> attack)
      : thread_([this, attack = std::move(attack)] { attack(stop_); }) {}
  ~Background() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FloodTest : public ServiceTest {
 protected:
  void SetUp() override {
    set_log_level(LogLevel::warn);
    service::ServiceConfig config;  // the shipped caps and windows, on a small table
    config.max_peers = 128;
    start_service(config);
    resident_ = player("resident");
    ASSERT_TRUE(resident_->enter_room());
  }
  void TearDown() override {
    ServiceTest::TearDown();
    set_log_level(LogLevel::info);
  }

  // A player who connects now says hello and lands in the resident's room; the resident is
  // still there.
  void a_fresh_player_gets_in() {
    RawClient fresh;
    ASSERT_TRUE(fresh.join_service(server_->port(), "1.0", "fresh")) << "connect and hello during the flood";
    const auto joined = fresh.enter_room();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->players.size(), 2u) << "in the resident's room";
    resident_->pump(50ms);
    EXPECT_TRUE(resident_->connected());
  }
  // The line of /metrics named `name` shows the count in `field`.
  bool metrics_show(const std::string& name, std::uint64_t service::ServiceStats::*field) {
    const auto stats = server_->stats();
    const std::string text = service::prometheus_text(stats, {});
    return text.find(name + " " + std::to_string(stats.*field) + "\n") != std::string::npos;
  }
  // Waits while the flood would have filled the table many times over.
  void let_it_fill(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) resident_->pump(20ms);
  }

  std::unique_ptr<RawClient> resident_;
};

TEST_F(FloodTest, HalfOpenConnectsFromOneAddressHoldOnlyItsShare) {
  ConnectFlood flood(server_->port(), 1, "127.0.0.2");
  ASSERT_TRUE(flood.ok());
  flood.send(4 * 128);  // four tables' worth at once
  Background attack([&](const auto& stop) { flood.run(400, stop); });
  let_it_fill(1500ms);
  a_fresh_player_gets_in();
  EXPECT_LE(server_->stats().handshakes, 8u) << "the address's share of waiting connections";
  attack.finish();
  flood.drain();
  EXPECT_TRUE(stats_reach([&](const auto& s) { return s.connects_refused_address > 0; }));
  EXPECT_TRUE(metrics_show("boxbots_connects_refused_total{reason=\"address_waiting\"}",
                           &service::ServiceStats::connects_refused_address));
  // Each answered request got at most three answers (the first and two resends), and only the
  // address's share of requests was answered.
  EXPECT_LE(flood.most_answers_to_one_request(), 3);
  EXPECT_LT(flood.bytes_back() * 10, flood.bytes_sent())
      << flood.requests_answered() << " of " << flood.sent() << " requests answered";
}

TEST_F(FloodTest, ARequestNeverAcknowledgedIsAnsweredAtMostThreeTimesAndItsSlotFreed) {
  // Left to the transport, each would be answered six times over 32 s, holding its slot.
  ConnectFlood flood(server_->port(), 16, "127.0.0.2");
  ASSERT_TRUE(flood.ok());
  flood.send(16);
  const auto end = Clock::now() + 4s;  // past the transport's fourth answer, at 3.5 s
  while (Clock::now() < end) {
    resident_->pump(20ms);
    flood.drain();
  }
  EXPECT_EQ(flood.requests_answered(), 16u);
  EXPECT_EQ(flood.most_answers_to_one_request(), 3);
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.handshakes == 0 && s.handshakes_expired == 16; }));
  EXPECT_TRUE(metrics_show("boxbots_connections_dropped_total{reason=\"handshake_timeout\"}",
                           &service::ServiceStats::handshakes_expired));
}

TEST_F(FloodTest, HalfOpenConnectsFromManyAddressesCannotLockPlayersOut) {
  // 64 addresses with a share of 8 each could take 512 handshakes, four tables' worth: past the
  // cap in all (half the table) the oldest give way to newer requests.
  ConnectFlood flood(server_->port(), 64, "127.0.0.2");
  ASSERT_TRUE(flood.ok());
  Background attack([&](const auto& stop) { flood.run(300, stop); });
  let_it_fill(1500ms);
  a_fresh_player_gets_in();
  attack.finish();
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.handshakes_evicted > 0; }));
  EXPECT_TRUE(metrics_show("boxbots_connections_dropped_total{reason=\"handshake_evicted\"}",
                           &service::ServiceStats::handshakes_evicted));
  flood.drain();
  EXPECT_LE(flood.most_answers_to_one_request(), 3);
}

TEST_F(FloodTest, SilentConnectionsThatComeBackCannotHoldTheTable) {
  // 16 addresses with 8 each: the whole table, and every one dialled again as it is dropped.
  SilentCrowd crowd(server_->port(), 16, 8);
  Background attack([&](const auto& stop) { crowd.run(stop); });
  ASSERT_TRUE(stats_reach([](const auto& s) { return s.connections >= 120; }, 5s)) << server_->stats().connections;
  let_it_fill(500ms);
  a_fresh_player_gets_in();
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.silent_evicted > 0; }));
  attack.finish();
  EXPECT_TRUE(metrics_show("boxbots_connections_dropped_total{reason=\"silent_evicted\"}",
                           &service::ServiceStats::silent_evicted));
}

TEST_F(FloodTest, HandshakesAndSilentConnectionsTogetherStillLetAPlayerIn) {
  SilentCrowd crowd(server_->port(), 16, 8);
  ConnectFlood flood(server_->port(), 32, "127.0.2.2");
  ASSERT_TRUE(flood.ok());
  Background hogs([&](const auto& stop) { crowd.run(stop); });
  Background attack([&](const auto& stop) { flood.run(300, stop); });
  let_it_fill(1500ms);
  a_fresh_player_gets_in();
}

// ---- which silent connection makes room, on the rules alone -----------------------------------

TEST(SilentConnections, TheNewestSilentPastItsRoundTripMakesRoomAndPlayersNever) {
  struct Case {
    const char* what;
    std::vector<double> opened_s;  // connections, by when they opened
    std::vector<bool> said_hello;
    std::vector<double> round_trip_ms;  // as the transport measured at the handshake; < 0: none
                                        // (a WebSocket connection, which holds no table slot)
    double now_s;
    int expected;  // which connection makes room; -1: none
  };
  const Case cases[] = {
      {"the newest of those silent past a round trip", {0, 1, 2}, {false, false, false}, {1, 1, 1}, 3, 2},
      {"one within its round trip is spared", {0, 1, 2.9}, {false, false, false}, {1, 1, 1}, 3, 1},
      {"a long round trip is allowed for", {0, 1, 2}, {false, false, false}, {1, 1, 600}, 3, 1},
      {"players who said hello never", {0, 1, 2}, {false, true, true}, {1, 1, 1}, 3, 0},
      {"nobody silent: nobody", {0, 1}, {true, true}, {1, 1}, 3, -1},
      {"all still within a round trip: nobody", {2.9, 2.95}, {false, false}, {1, 1}, 3, -1},
      {"one of another transport never", {0, 1, 2}, {false, false, false}, {1, 1, -1}, 3, 1},
      {"only others of another transport: nobody", {0, 1}, {false, false}, {-1, -1}, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service::RoomService rooms(service::ServiceConfig{});
    const Clock::time_point start = Clock::now();
    auto at = [&](double s) {
      return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    std::vector<int> peers(c.opened_s.size());
    std::vector<service::Session*> sessions;
    for (std::size_t i = 0; i < c.opened_s.size(); ++i) {
      std::optional<Clock::duration> rtt;
      if (c.round_trip_ms[i] >= 0)
        rtt = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(c.round_trip_ms[i]));
      sessions.push_back(rooms.open_session(&peers[i], std::uint32_t(100 + i), at(c.opened_s[i]), rtt));
      ASSERT_NE(sessions.back(), nullptr);
      if (c.said_hello[i]) {
        std::vector<std::uint8_t> hello;
        encode(Hello{protocol_version, "1.0", "p"}, hello);
        rooms.receive(*sessions.back(), reliable_channel, hello, at(c.opened_s[i]));
      }
    }
    service::Session* chosen = rooms.newest_silent(at(c.now_s));
    EXPECT_EQ(chosen, c.expected < 0 ? nullptr : sessions[std::size_t(c.expected)]);
  }
}

}  // namespace
}  // namespace bb::test

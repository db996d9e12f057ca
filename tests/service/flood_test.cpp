// Connection floods against the real service on loopback: connect requests that never finish the
// transport handshake (from one address, or from many as forged senders would), and connections
// that finish it but never say hello, dialled again as they are dropped. Through each a fresh
// player still connects and joins a room, players already in rooms play on, every refusal is
// counted, and what the service sends to senders that never answer stays small.
// 127.0.0.0/8 is all loopback, so every socket here can have an address of its own.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "platform/core/log.hpp"
#include "service/fleet/metrics.hpp"
#include "service/room_service.hpp"
#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

std::uint32_t loopback(int third, int fourth) { return htonl(0x7f000000u | std::uint32_t(third) << 8 | std::uint32_t(fourth)); }

// Raw UDP sockets, one per address, sending well-formed transport connect requests (each with a
// connect id of its own) and never answering what comes back.
class ConnectFlood {
 public:
  ConnectFlood(std::uint16_t port, int addresses, int third_octet) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < addresses; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = loopback(third_octet, 2 + i);
      EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
      sockets_.push_back(fd);
    }
  }
  ~ConnectFlood() {
    for (int fd : sockets_) ::close(fd);
  }

  // One request from each address in turn.
  void send(int count) {
    for (int i = 0; i < count; ++i) {
      const auto request = connect_request(next_id_++);
      const int fd = sockets_[std::size_t(next_socket_++) % sockets_.size()];
      if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) > 0) {
        ++sent_;
        bytes_sent_ += request.size();
      }
    }
  }
  // Reads what came back: the service's answers, by the request they answer.
  void drain() {
    std::uint8_t buffer[2048];
    for (int fd : sockets_) {
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        ++datagrams_back_;
        bytes_back_ += std::size_t(n);
        if (auto id = answered_request({buffer, std::size_t(n)})) ++answers_[*id];
      }
    }
  }
  // Sends at `per_second` until `stop`, reading answers as it goes.
  void run(int per_second, const std::atomic<bool>& stop) {
    const auto start = Clock::now();
    int done = 0;
    while (!stop) {
      const auto due = int(std::chrono::duration<double>(Clock::now() - start).count() * per_second);
      send(due - done);
      done = due;
      drain();
      std::this_thread::sleep_for(1ms);
    }
  }

  std::size_t sent() const { return sent_; }
  std::size_t bytes_sent() const { return bytes_sent_; }
  std::size_t bytes_back() const { return bytes_back_; }
  std::size_t requests_answered() const { return answers_.size(); }
  int most_answers_to_one_request() const {
    int most = 0;
    for (const auto& [id, n] : answers_) most = std::max(most, n);
    return most;
  }

 private:
  static std::vector<std::uint8_t> connect_request(std::uint32_t connect_id) {
    // Header with its sent time, the checksum, one connect command: what a transport client
    // sends first.
    std::vector<std::uint8_t> d(sizeof(ENetProtocolHeader) + sizeof(enet_uint32) + sizeof(ENetProtocolConnect));
    ENetProtocolHeader header{};
    header.peerID = htons(unsigned(ENET_PROTOCOL_MAXIMUM_PEER_ID) | unsigned(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
    header.sentTime = htons(std::uint16_t(enet_time_get()));
    ENetProtocolConnect c{};
    c.header.command = unsigned(ENET_PROTOCOL_COMMAND_CONNECT) | unsigned(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = htons(1);
    c.incomingSessionID = c.outgoingSessionID = 0xFF;
    c.mtu = htonl(ENET_HOST_DEFAULT_MTU);
    c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    c.channelCount = htonl(channel_count);
    c.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    c.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    c.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
    c.connectID = connect_id;
    std::memcpy(d.data(), &header, sizeof header);
    std::memcpy(d.data() + sizeof header + sizeof(enet_uint32), &c, sizeof c);
    // The checksum covers the datagram with its own field zero (no connection id yet).
    ENetBuffer whole{d.data(), d.size()};
    const enet_uint32 checksum = enet_crc32(&whole, 1);
    std::memcpy(d.data() + sizeof header, &checksum, sizeof checksum);
    return d;
  }
  // The connect id that a datagram's verify-connect command answers, if it holds one.
  static std::optional<std::uint32_t> answered_request(std::span<const std::uint8_t> d) {
    if (d.size() < 2) return std::nullopt;
    const std::uint16_t flags = std::uint16_t(d[0] << 8 | d[1]);
    std::size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? sizeof(ENetProtocolHeader) : 2) + sizeof(enet_uint32);
    while (at < d.size()) {
      const std::uint8_t command = d[at];
      const std::size_t size = enet_protocol_command_size(command);
      if (size == 0 || at + size > d.size()) return std::nullopt;
      if ((command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
        ENetProtocolVerifyConnect v;
        std::memcpy(&v, d.data() + at, sizeof v);
        const std::uint32_t id = v.connectID;
        return id;
      }
      at += size;
    }
    return std::nullopt;
  }

  sockaddr_in to_{};
  std::vector<int> sockets_;
  std::uint32_t next_id_ = 1;
  int next_socket_ = 0;
  std::size_t sent_ = 0, bytes_sent_ = 0, datagrams_back_ = 0, bytes_back_ = 0;
  std::map<std::uint32_t, int> answers_;
};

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
      from.host = loopback(1, 2 + i);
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
          if (e.type == ENET_EVENT_TYPE_CONNECT) {
            ++connects_;
            dialled_.erase(e.peer);
          }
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
  std::size_t connects() const { return connects_; }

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
  std::map<ENetPeer*, Clock::time_point> dialled_;
  std::size_t connects_ = 0;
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
  ConnectFlood flood(server_->port(), 1, 0);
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
  EXPECT_LT(flood.bytes_back() * 10, flood.bytes_sent()) << flood.requests_answered() << " of " << flood.sent()
                                                         << " requests answered";
}

TEST_F(FloodTest, ARequestNeverAcknowledgedIsAnsweredAtMostThreeTimesAndItsSlotFreed) {
  // Left to the transport, each would be answered six times over 32 s, holding its slot.
  ConnectFlood flood(server_->port(), 16, 0);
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
  // 64 addresses with a share of 8 each could take 512 handshakes: the cap in all (half the
  // table) and resetting the oldest hold them to 64.
  ConnectFlood flood(server_->port(), 64, 0);
  Background attack([&](const auto& stop) { flood.run(300, stop); });
  let_it_fill(1500ms);
  a_fresh_player_gets_in();
  EXPECT_LE(server_->stats().handshakes, 64u);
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
  ConnectFlood flood(server_->port(), 32, 2);
  Background hogs([&](const auto& stop) { crowd.run(stop); });
  Background attack([&](const auto& stop) { flood.run(300, stop); });
  let_it_fill(1500ms);
  a_fresh_player_gets_in();
}

// ---- which silent connection makes room, on the rules alone -----------------------------------

TEST(SilentConnections, TheNewestSilentPastItsRoundTripMakesRoomAndPlayersNever) {
  struct Case {
    const char* what;
    std::vector<double> opened_s;       // connections, by when they opened
    std::vector<bool> said_hello;
    std::vector<double> round_trip_ms;  // as the transport measured at the handshake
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service::RoomService rooms(service::ServiceConfig{});
    const Clock::time_point start = Clock::now();
    auto at = [&](double s) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    std::vector<int> peers(c.opened_s.size());
    std::vector<service::Session*> sessions;
    for (std::size_t i = 0; i < c.opened_s.size(); ++i) {
      const auto rtt = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(c.round_trip_ms[i]));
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

// A service that everyone comes back to at once (a restart), and one that nobody talks to: the
// hello windows judge only connections the service could have heard, a burst of connects is
// welcomed whole while silent connections still go, and an idle service thread sleeps.

#include <enet/enet.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "service/room_service.hpp"
#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// ---- the hello windows, on the rules alone ----------------------------------------------------

TEST(HelloWindow, TheShortWindowJudgesOnlyConnectionsOpenedSinceInputWasLastMissed) {
  struct Case {
    const char* what;
    bool table_nearly_full;
    double missed_s;  // when input was last missed, from the connection's opening
    double age_s;
    bool closed;
  };
  const Case cases[] = {
      {"room in the table: the whole window", false, -1, 1.5, false},
      {"room in the table, past the whole window", false, -1, 5.5, true},
      {"nearly full: the short window", true, -1, 0.5, false},
      {"nearly full, past the short window", true, -1, 1.5, true},
      {"nearly full, but its hello may have been lost", true, 0.01, 1.5, false},
      {"hello may have been lost: the whole window from the loss", true, 3, 7.5, false},
      {"past the whole window from the loss", true, 3, 8.5, true},
      {"losses go on: never more than twice the whole window", true, 8, 10.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service::ServiceConfig config;  // hello windows as shipped: 5 s, and 1 s while nearly full
    config.max_peers = 10;
    service::RoomService rooms(config);
    const Clock::time_point opened = Clock::now();
    auto at = [&](double s) {
      return opened + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const Clock::time_point missed = at(c.missed_s);
    int peers[10];
    service::Session* probe = rooms.open_session(&peers[0], 1, opened);
    ASSERT_NE(probe, nullptr);
    // Players who said hello fill the table to nine tenths.
    for (std::uint32_t i = 1; c.table_nearly_full && i < 9; ++i) {
      service::Session* player = rooms.open_session(&peers[i], 100 + i, opened);
      ASSERT_NE(player, nullptr);
      std::vector<std::uint8_t> hello;
      encode(Hello{protocol_version, "1.0", "p"}, hello);
      rooms.receive(*player, reliable_channel, hello, opened);
    }
    const auto deadline = rooms.next_hello_deadline(missed);
    ASSERT_TRUE(deadline);
    EXPECT_EQ(at(c.age_s) > *deadline, c.closed) << "the deadline the service sleeps until";
    rooms.expire_silent(at(c.age_s), missed);
    EXPECT_EQ(probe->phase == service::Session::Phase::closing, c.closed);
  }
}

// ---- a burst of connects ----------------------------------------------------------------------

// Many players on one ENet host, all connecting at once as after a restart. Each says hello on
// connecting and asks for a room once welcomed, as the game does.
class Crowd {
 public:
  struct Player {
    ENetPeer* peer = nullptr;
    bool welcomed = false;
    bool joined = false;
    bool lost = false;  // the service closed the connection
    std::string room;
  };

  Crowd(std::uint16_t port, std::size_t players) : players_(players) {
    host_ = enet_host_create(nullptr, players, channel_count, 0, 0);
    host_->checksum = enet_crc32;
    host_->maximumPacketSize = max_transport_packet;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    for (auto& p : players_) {
      p.peer = enet_host_connect(host_, &address, channel_count, 0);
      by_peer_[p.peer] = &p;
    }
    enet_host_flush(host_);
  }
  ~Crowd() {
    for (auto& p : players_) enet_peer_reset(p.peer);
    enet_host_destroy(host_);
  }

  // Services the host until pred holds or the time is up.
  ::testing::AssertionResult until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return wait_until(pred, timeout, "the crowd", [&] {
      ENetEvent e;
      for (int r = enet_host_service(host_, &e, 5); r > 0; r = enet_host_check_events(host_, &e)) handle(e);
    });
  }
  std::size_t count(bool Player::*flag) const {
    return std::size_t(std::count_if(players_.begin(), players_.end(), [&](const Player& p) { return p.*flag; }));
  }
  std::size_t rooms() const {
    std::set<std::string> names;
    for (const auto& p : players_) names.insert(p.room);
    return names.size();
  }

 private:
  void send(ENetPeer* peer, const Operation& op) {
    std::vector<std::uint8_t> bytes;
    encode(op, bytes);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, reliable_channel, packet) != 0) enet_packet_destroy(packet);
  }
  void handle(const ENetEvent& e) {
    Player& p = *by_peer_.at(e.peer);
    if (e.type == ENET_EVENT_TYPE_CONNECT) send(p.peer, Hello{protocol_version, "1.0", "crowd"});
    if (e.type == ENET_EVENT_TYPE_DISCONNECT) p.lost = true;
    if (e.type != ENET_EVENT_TYPE_RECEIVE) return;
    std::span<const std::uint8_t> data(e.packet->data, e.packet->dataLength);
    Event event;
    while (!data.empty() && decode_event(data, event) == Fault::none) {
      if (std::holds_alternative<Welcome>(event)) {
        p.welcomed = true;
        send(p.peer, CreateRoom{"", 15, true, true});
      } else if (auto* joined = std::get_if<RoomJoined>(&event)) {
        p.joined = true;
        p.room = joined->room_name;
      }
    }
    enet_packet_destroy(e.packet);
  }

  std::vector<Player> players_;
  std::unordered_map<ENetPeer*, Player*> by_peer_;
  ENetHost* host_ = nullptr;
};

class BurstTest : public ServiceTest {
 protected:
  // A line for each of hundreds of players would drown the test's own output.
  void SetUp() override {
    set_log_level(LogLevel::warn);
    ServiceTest::SetUp();
  }
  void TearDown() override {
    ServiceTest::TearDown();
    set_log_level(LogLevel::info);
  }
};

TEST_F(BurstTest, EveryoneConnectingAtOnceIsWelcomedAndPlacedWhileSilentConnectionsStillGo) {
  constexpr std::size_t players = 300;
  service::ServiceConfig config;  // the shipped hello windows
  config.max_peers = 330;         // 300 in use is past nine tenths: the short window applies
  // The whole crowd comes from one address.
  config.max_connections_per_address = config.max_pending_per_address = config.max_peers;
  start_service(config);

  Crowd crowd(server_->port(), players);
  EXPECT_TRUE(crowd.until([&] { return crowd.count(&Crowd::Player::joined) == players; }, 30s))
      << crowd.count(&Crowd::Player::welcomed) << " welcomed, " << crowd.count(&Crowd::Player::joined) << " in rooms";
  EXPECT_EQ(crowd.count(&Crowd::Player::lost), 0u);
  EXPECT_EQ(crowd.rooms(), players / 15);
  // Past the cap on handshakes (half the table) and still not turned away: none of them was
  // older than a round trip.
  const auto taken = server_->stats();
  EXPECT_EQ(taken.connects_refused_full + taken.handshakes_evicted, 0u);

  // With the table nearly full, a connection that never says hello goes in the short window
  // (well before the whole one of 5 s). Opened once any loss of the burst has been noticed (the
  // service looks four times a second), so that they are judged on the short window.
  crowd.until([] { return false; }, 600ms);
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(silent.back()->connect(server_->port()));
  }
  const auto opened = Clock::now();
  for (auto& c : silent) {
    ASSERT_TRUE(c->wait_disconnected(5s));
    EXPECT_EQ(c->disconnect_data(), static_cast<std::uint32_t>(DisconnectCause::hello_expected));
  }
  EXPECT_LT(Clock::now() - opened, 3500ms);
  crowd.until([] { return false; }, 200ms);
  EXPECT_EQ(crowd.count(&Crowd::Player::lost), 0u) << "players in rooms stay";
}

// ---- an idle service sleeps -------------------------------------------------------------------

TEST_F(ServiceTest, AnIdleServiceWakesOnlyForWhatIsDue) {
  auto passes_over = [&](std::chrono::milliseconds span, const std::function<void(std::chrono::milliseconds)>& wait) {
    const auto before = server_->stats().service_passes;
    wait(span);
    // The counter is published by the pass after the count.
    return server_->stats().service_passes - before;
  };
  const auto sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  EXPECT_LE(passes_over(1500ms, sleep), 2u) << "no peers: nothing is due";

  // Idle players: the transport's keep-alive pings and their answers, nothing else.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(player(bb::str("idle", i)));
  const auto pumped = [&](std::chrono::milliseconds d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end)
      for (auto& c : idle) c->pump(10ms);
  };
  pumped(300ms);
  // About 21 here (ENet's own pings both ways, and their acknowledgements); a thread that woke
  // every 50 ms made 56.
  EXPECT_LE(passes_over(2000ms, pumped), 32u);
  for (auto& c : idle) EXPECT_TRUE(c->connected());

  // Asleep with nothing due at all, it still stops at once.
  idle.clear();
  ASSERT_TRUE(stats_reach([](const auto& s) { return s.connections == 0; }, 5s));
  sleep(300ms);
  const auto stopping = Clock::now();
  server_->stop();
  EXPECT_LT(Clock::now() - stopping, 1500ms);
}

}  // namespace
}  // namespace bb::test

// What one client (or one address) may make the service hold or do: connections per address,
// the hello window while the table is nearly full, room sizes, room changes, and what is held
// for a receiver that stops acknowledging. Players who start together meet in one room.

#include <algorithm>
#include <set>

#include "platform/core/log.hpp"
#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;

class LimitsTest : public ServiceTest {
 protected:
  // A transport connection that never says hello. One refused at once may never report itself
  // connected: callers check.
  std::unique_ptr<RawClient> silent() {
    auto c = std::make_unique<RawClient>();
    c->connect(server_->port());
    return c;
  }
  static bool refused(RawClient& c) {
    return c.wait_disconnected(2s) && c.disconnect_data() == static_cast<std::uint32_t>(DisconnectCause::server_full);
  }
};

TEST_F(LimitsTest, OneAddressHoldsOnlyItsShareOfConnectionsWaitingOrNot) {
  service::ServiceConfig config;
  config.max_connections_per_address = 3;
  config.max_pending_per_address = 2;
  start_service(config);

  auto a = silent();
  auto b = silent();
  ASSERT_TRUE(a->connected() && b->connected());
  // A third waiting one is not even answered: its connect request could have a forged sender.
  RawClient c;
  EXPECT_FALSE(c.connect(server_->port(), 1s)) << "a third connection waiting for its hello";
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.connects_refused_address > 0 && s.handshakes == 0; }));
  EXPECT_TRUE(a->connected() && b->connected());

  for (auto* p : {a.get(), b.get()}) {
    p->send(Hello{protocol_version, "1.0", "p"});
    ASSERT_TRUE(p->wait_for<Welcome>());
  }
  auto third = player("third");
  EXPECT_TRUE(third->connected()) << "below the total once the others said hello";
  auto fourth = silent();
  EXPECT_TRUE(refused(*fourth)) << "above the total";
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.refused_connections == 1 && s.connections == 3; }));

  // A connection that goes frees its share.
  third->disconnect();
  ASSERT_TRUE(stats_reach([](const auto& s) { return s.connections == 2; }));
  auto again = player("again");
  EXPECT_FALSE(again->wait_disconnected(300ms));
}

TEST_F(LimitsTest, SilentConnectionsGoSoonerWhileTheTableIsNearlyFull) {
  service::ServiceConfig config;
  config.max_peers = 10;
  config.max_pending_per_address = 10;
  config.hello_timeout_s = 30;
  config.busy_hello_timeout_s = 0.2;
  start_service(config);

  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 2; ++i) idle.push_back(silent());
  for (auto& c : idle) ASSERT_TRUE(c->connected());
  idle.front()->pump(600ms);
  for (auto& c : idle) EXPECT_TRUE(c->connected()) << "a table with room keeps the full hello window";

  std::vector<std::unique_ptr<RawClient>> players;
  for (int i = 0; i < 7; ++i) players.push_back(player(bb::str("p", i)));  // nine of ten in use
  for (auto& c : idle) EXPECT_TRUE(c->wait_disconnected(3s));
  for (auto& p : players) EXPECT_TRUE(p->connected()) << "players who said hello stay";
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.connections == 7; }));
}

TEST_F(LimitsTest, RoomsHoldAtMostTheServiceMaximumWhateverTheCreatorAsks) {
  struct Case {
    std::uint8_t asked;
    std::uint8_t held;
  };
  int n = 0;
  for (const Case c : {Case{32, 15}, Case{16, 15}, Case{15, 15}, Case{4, 4}}) {
    SCOPED_TRACE(int(c.asked));
    auto creator = player(bb::str("creator", n++));
    creator->send(CreateRoom{bb::str("room", n), c.asked, true, true});
    const auto joined = creator->wait_for<RoomJoined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->max_players, c.held);
  }

  // And the cap holds for joins: a room asked for 32 takes 15 and turns the 16th away.
  auto visible = player("v");
  visible->send(CreateRoom{"", 32, true, true});
  const auto joined = visible->wait_for<RoomJoined>();
  ASSERT_TRUE(joined);
  std::vector<std::unique_ptr<RawClient>> joiners;
  for (int i = 0; i < 14; ++i) {
    joiners.push_back(player(bb::str("j", i)));
    ASSERT_TRUE(joiners.back()->enter_room());
  }
  auto extra = player("extra");
  extra->send(JoinRandomRoom{});
  EXPECT_TRUE(extra->wait_for<JoinFailed>()) << "the 16th player finds no room with space";
}

TEST_F(LimitsTest, JoinsAndLeavesAreRateLimitedPerPlayer) {
  auto host = player("host");
  ASSERT_TRUE(host->enter_room());
  auto hopper = player("hopper");
  int joined = 0;
  for (int i = 0; i < 40; ++i) {
    hopper->send(JoinRandomRoom{});
    hopper->send(LeaveRoom{});
  }
  hopper->pump(500ms);
  for (const Event& e : hopper->events()) joined += std::holds_alternative<RoomJoined>(e);
  EXPECT_GT(joined, 0);
  EXPECT_LT(joined, 20) << "a burst of room changes is cut short";
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::rate_limited) > 0; }));
  EXPECT_TRUE(host->connected());
}

TEST_F(LimitsTest, AReceiverThatStopsAcknowledgingIsCutOffAndWhatWasHeldForItReleased) {
  service::ServiceConfig config;
  config.max_queued_bytes = 64 * 1024;
  start_service(config);
  auto sender = player("sender");
  auto stuck = player("stuck");
  ASSERT_TRUE(sender->enter_room());
  const auto stuck_joined = stuck->enter_room();
  ASSERT_TRUE(stuck_joined);
  const Instantiate robot = object(1, 1, "Player");
  sender->send(robot);
  ASSERT_TRUE(stuck->wait_for<Instantiated>());
  // From here on `stuck` never services its host, so it acknowledges nothing.

  const std::string padding(max_value_string_length, 'x');
  std::vector<RpcArg> args(max_rpc_args, RpcArg{padding});
  for (int i = 0; i < 400; ++i) sender->send(Rpc{robot.view_id, "addkill", args});
  EXPECT_TRUE(sender->wait_for<PlayerLeft>(3s, [&](const auto& e) { return e.actor == stuck_joined->actor; }));
  EXPECT_TRUE(
      stats_reach([](const auto& s) { return s.disconnected_for_backlog == 1 && s.queued_bytes < 64 * 1024; }, 3s));
  EXPECT_TRUE(sender->connected());
}

TEST_F(LimitsTest, PlayersStartingTogetherMeetInOneRoom) {
  std::vector<std::unique_ptr<RawClient>> players;
  for (int i = 0; i < 15; ++i) players.push_back(player(bb::str("p", i)));
  // Every random join fails before any room exists; then all of them create one at once.
  for (auto& p : players) p->send(JoinRandomRoom{});
  for (auto& p : players) ASSERT_TRUE(p->wait_for<JoinFailed>());
  for (auto& p : players) p->send(CreateRoom{"", 15, true, true});
  std::set<std::string> rooms;
  for (auto& p : players) {
    const auto joined = p->wait_for<RoomJoined>();
    ASSERT_TRUE(joined);
    rooms.insert(joined->room_name);
  }
  EXPECT_EQ(rooms.size(), 1u);

  // A named or hidden room is still a room of its own.
  auto named = player("named");
  named->send(CreateRoom{"mine", 15, true, true});
  auto hidden = player("hidden");
  hidden->send(CreateRoom{"", 15, false, true});
  for (auto* p : {named.get(), hidden.get()}) {
    const auto joined = p->wait_for<RoomJoined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->players.size(), 1u);
  }
}

}  // namespace
}  // namespace bb::test

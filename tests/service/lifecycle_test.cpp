// Connections from hello to goodbye: versions, pings, shutdown, and refused configurations.

#include "platform/core/log.hpp"
#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;

// A client one version ahead is told the cause before it is cut off, so both the Disconnect
// message and the transport's own disconnect have to arrive.
TEST_F(ServiceTest, AnotherProtocolVersionIsRefusedWithItsCause) {
  RawClient c;
  ASSERT_TRUE(c.connect(server_->port()));
  c.send(Hello{protocol_version + 1, "1.0", "future"});
  auto told = c.wait_for<Disconnect>();
  ASSERT_TRUE(told);
  EXPECT_EQ(name_of(told->cause), "VersionMismatch");
  EXPECT_TRUE(c.wait_disconnected());
}

// Early messages are dropped and counted, but the connection survives them: the same client can
// still say hello afterwards and be served.
TEST_F(ServiceTest, NothingButHelloIsServedBeforeHello) {
  RawClient c;
  ASSERT_TRUE(c.connect(server_->port()));
  c.send(CreateRoom{"early", 15, true, true});
  c.send(Ping{1});
  // Leaves time for an answer to arrive. Without it the check for no events could pass before the
  // service had read anything.
  c.pump(50ms);
  EXPECT_TRUE(c.events().empty());
  // Two messages were sent early, so two drops are expected; zero rooms shows that the CreateRoom
  // had no effect.
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::hello_expected) == 2 && s.rooms == 0; }));
  c.send(Hello{protocol_version, "1.0", "late"});
  auto welcome = c.wait_for<Welcome>();
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->region, "test");
  c.send(JoinLobby{});
  EXPECT_TRUE(c.wait_for<LobbyJoined>());
  // The number differs from the early Ping{1}, so the echoed value proves which ping this pong
  // answers.
  c.send(Ping{77});
  auto pong = c.wait_for<Pong>();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->client_time_ms, 77U);
}

TEST_F(ServiceTest, AConnectionThatNeverSaysHelloIsClosed) {
  service::ServiceConfig config;
  config.hello_timeout_s = 0.1;
  // Comes before the connect, which must read the port of the service running with the short
  // timeout.
  start_service(config);
  RawClient silent;
  ASSERT_TRUE(silent.connect(server_->port()));
  auto told = silent.wait_for<Disconnect>();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->cause, DisconnectCause::hello_expected);
  EXPECT_TRUE(silent.wait_disconnected());
  EXPECT_TRUE(player("talker"));  // one that does say hello in time is served
}

TEST_F(ServiceTest, ADisconnectForBadMessagesNamesWhoWasDropped) {
  LogCapture log;
  struct Case {
    std::optional<std::string> nickname;  // none: never says hello
    std::string named;
  };
  for (const Case& c : {Case{std::nullopt, "(before hello)"}, Case{"", "(empty nickname)"}, Case{"Bob", "Bob"}}) {
    RawClient client;
    if (c.nickname)
      ASSERT_TRUE(client.join_service(server_->port(), "1.0", *c.nickname));
    else
      ASSERT_TRUE(client.connect(server_->port()));
    // Leaving a room one is not in is refused; before hello everything but hello is.
    for (int i = 0; i < 200 && client.connected(); ++i) client.send(LeaveRoom{false});
    EXPECT_TRUE(client.wait_disconnected()) << c.named;
    EXPECT_TRUE(log.contains_substring("player disconnected for bad messages: " + c.named + " last reason")) << c.named;
  }
}

// One player is in a room and the other has only said hello; both must get the notice.
TEST_F(ServiceTest, StoppingTellsEveryPlayerTheServiceIsShuttingDown) {
  auto a = player("a");
  auto b = player("b");
  ASSERT_TRUE(a->enter_room());
  // Stopping runs on its own thread so that this one can keep reading the clients' events
  // meanwhile.
  std::thread stopper([&] { server_->stop(); });
  for (auto* p : {a.get(), b.get()}) {
    auto told = p->wait_for<Disconnect>();
    ASSERT_TRUE(told);
    EXPECT_EQ(name_of(told->cause), "ServerShutdown");
    EXPECT_TRUE(p->wait_disconnected());
  }
  // The join guarantees that stop() has returned before running() is checked.
  stopper.join();
  EXPECT_FALSE(server_->running());
}

TEST(ServiceConfig, RefusesWhatCannotBeServed) {
  struct Case {
    const char* what;
    service::ServiceConfig config;
    const char* mentions;
  };
  auto with = [](auto change) {
    service::ServiceConfig c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"peer limit above ENet's", with([](auto& c) { c.max_peers = 4096; }), "4095"},
      {"no peers", with([](auto& c) { c.max_peers = 0; }), "max-peers"},
      {"no rooms", with([](auto& c) { c.max_rooms = 0; }), "max-rooms"},
      {"region too long", with([](auto& c) { c.region = std::string(17, 'r'); }), "region"},
      {"no region", with([](auto& c) { c.region = ""; }), "region"},
      {"a status line every pass", with([](auto& c) { c.status_interval_s = 1e-300; }), "status-interval"},
      {"more handshakes than peers", with([](auto& c) { c.max_handshakes = c.max_peers + 1; }), "max-handshakes"},
      {"no time for a handshake", with([](auto& c) { c.handshake_timeout_s = 0; }), "handshake-timeout"},
      {"negative state hold", with([](auto& c) { c.state_hold_ms = -1; }), "state-hold-ms"},
      {"state hold above a second", with([](auto& c) { c.state_hold_ms = 1001; }), "state-hold-ms"},
      // The ranges of the command line's table hold for a configuration made in code too.
      {"a hello window no client can meet", with([](auto& c) { c.hello_timeout_s = 0.01; }), "hello-timeout"},
      {"a drain of more than an hour", with([](auto& c) { c.drain_grace_s = 7200; }), "drain-grace"},
      {"a port past 65535", with([](auto& c) { c.metrics_port = 70000; }), "metrics-port"},
  };
  for (const auto& c : cases) {
    service::Server server(c.config);
    EXPECT_FALSE(server.start(0, "127.0.0.1")) << c.what;
    EXPECT_NE(server.error().find(c.mentions), std::string::npos) << c.what << ": " << server.error();
  }
  for (const char* bind : {"not-an-address", ""}) {
    service::Server bad_bind;
    EXPECT_FALSE(bad_bind.start(0, bind));
    EXPECT_NE(bad_bind.error().find(
                  str("bind address must be an IPv4 address (0.0.0.0: every interface); got '", bind, "'")),
              std::string::npos)
        << bad_bind.error();
  }
}

TEST(ServiceConfig, StatusLineReportsRoomsAndPlayers) {
  LogCapture log;
  service::ServiceConfig config;
  config.status_interval_s = 0.1;  // the shortest allowed
  LoopbackService server(config);
  RawClient c;
  ASSERT_TRUE(c.join_service(server.port(), "1.0", "a"));
  ASSERT_TRUE(c.enter_room());
  wait_until([&] { return log.contains_substring("rooms=1 players=1"); }, 2s, "the status line", [&] { c.pump(10ms); });
  EXPECT_TRUE(log.contains_substring("rooms=1 players=1"));
}

}  // namespace
}  // namespace bb::test

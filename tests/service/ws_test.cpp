// Browser players on the service's WebSocket port: they meet native players in the same rooms
// under the same rules, and hostile traffic on the port (bad frames, slow readers, handshake
// floods, many connections from one address) is handled as on the UDP port.

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "service/fleet/metrics.hpp"
#include "service/ws_listener.hpp"
#include "tests/service/service_fixture.hpp"
#include "tests/support/net/ws_client.hpp"
#include "tests/support/net/ws_socket.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb::test {
namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// The first byte of a WebSocket message in both directions: the high bit marks reliable delivery
// and the low bits carry the channel number. State leaves the high bit clear, so a header alone
// tells the two kinds apart.
constexpr std::uint8_t reliable_header = 0x80 | reliable_channel;
constexpr std::uint8_t state_header = state_channel;

// A reader whose socket the service's writes fill after a few kilobytes.
WsSocket::Options small_receive_buffer() {
  WsSocket::Options o;
  o.receive_buffer = 4096;
  return o;
}
WsSocket::Options from(const std::string& source) {
  WsSocket::Options o;
  o.from = source;
  return o;
}

// Runs the base fixture's service with its WebSocket port open. A case that needs other settings
// starts from ws_config() and calls start_service() again. That replaces the running service and
// its ports, so clients have to be made after that call.
class WsTest : public ServiceTest {
 protected:
  void SetUp() override { start_service(ws_config()); }
  static service::ServiceConfig ws_config() {
    service::ServiceConfig config;
    // Port 0 lets the system pick a free port; the clients ask server_->ws_port() for the one it
    // got.
    config.ws_port = 0;
    return config;
  }

  std::unique_ptr<WsClient> web_player(const std::string& nickname) {
    auto c = std::make_unique<WsClient>();
    // Joins the service but no room; a test calls enter_room() when the order of arrival matters.
    // A failed join is recorded and the client is still returned, so the test goes on.
    EXPECT_TRUE(c->join_service(server_->ws_port(), "1.0", nickname)) << nickname;
    return c;
  }

  // The first event of a bare-socket player that matches, or nothing by the timeout.
  template <class E>
  static std::optional<E> next_event(WsSocket& s, std::chrono::milliseconds timeout = 2s,
                                     const std::function<bool(const E&)>& pred = nullptr) {
    // One deadline covers the whole search, however many messages are read. Events that don't
    // match are discarded, and so is whatever follows the match in the same message, so successive
    // calls must ask for events in the order they arrive.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      auto m = s.read_message(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
      // Getting no message ends the search at once, with an empty result.
      if (!m) break;
      for (auto& e : WsSocket::events_of(*m))
        if (auto* hit = std::get_if<E>(&e); hit != nullptr && (!pred || pred(*hit))) return *hit;
    }
    return std::nullopt;
  }

  // A browser player on a bare socket, welcomed and in a room.
  std::unique_ptr<WsSocket> socket_player(const std::string& nickname, const WsSocket::Options& options = {}) {
    auto s = std::make_unique<WsSocket>();
    // The upgrade is tried only if the connection was made. Hello and the room request below are
    // each answered before the next step, since next_event() would throw away an answer that came
    // early.
    EXPECT_TRUE(s->connect(server_->ws_port(), options) && s->upgrade());
    s->send(Hello{protocol_version, "1.0", nickname});
    EXPECT_TRUE(next_event<Welcome>(*s)) << nickname;
    s->send(JoinRandomRoom{});
    EXPECT_TRUE(next_event<RoomJoined>(*s)) << nickname;
    return s;
  }
};

TEST_F(WsTest, BrowserAndNativePlayersMeetInOneRoomAndSeeEachOther) {
  auto native = player("native");
  auto web = web_player("web");
  // The native player enters first, so the browser player finds it there: the second join must
  // report the same room and two players.
  const auto native_joined = native->enter_room();
  const auto web_joined = web->enter_room();
  ASSERT_TRUE(native_joined && web_joined);
  EXPECT_EQ(web_joined->room_name, native_joined->room_name);
  EXPECT_EQ(web_joined->players.size(), 2u);
  EXPECT_TRUE(native->wait_for<PlayerJoined>(2s, [&](const auto& e) { return e.player.nickname == "web"; }));

  // Each makes its robot and sees the other's, streams its state and gets the other's.
  const Instantiate native_robot = object(native_joined->actor, 1, "Player");
  // Both robots are object number 1 of their owner; the actor number in the view id keeps the two
  // ids apart.
  const Instantiate web_robot = object(web_joined->actor, 1, "Player");
  native->send(native_robot);
  web->send(web_robot);
  // Both sides wait for the other's robot before state is sent. State travels unreliably on a
  // channel of its own, so nothing else would order it after the reliable creation.
  EXPECT_TRUE(web->wait_for<Instantiated>(2s, [&](const auto& e) { return e.object == native_robot; }));
  EXPECT_TRUE(native->wait_for<Instantiated>(2s, [&](const auto& e) { return e.object == web_robot; }));
  // The payloads differ in length and content, three bytes against two, so an event that came back
  // to its own sender would fail the comparison below.
  native->send(State{{{native_robot.view_id, {1, 2, 3}}}});
  web->send(State{{{web_robot.view_id, {4, 5}}}});
  const auto web_sees = web->wait_for<StateEvent>();
  const auto native_sees = native->wait_for<StateEvent>();
  ASSERT_TRUE(web_sees && native_sees);
  EXPECT_EQ(web_sees->entries, (std::vector<StateEntry>{{native_robot.view_id, {1, 2, 3}}}));
  EXPECT_EQ(native_sees->entries, (std::vector<StateEntry>{{web_robot.view_id, {4, 5}}}));
  // The call names only the robot, the method and the arguments; the sender checked on the other
  // side is added on the way and must be the browser player's actor number.
  web->send(Rpc{web_robot.view_id, "addkill", {RpcArg{std::int32_t{7}}}});
  EXPECT_TRUE(native->wait_for<RpcEvent>(2s, [&](const auto& e) { return e.sender == web_joined->actor; }));

  // Events come reliably on the room channel, state unreliably on its own.
  const auto& headers = web->headers();
  EXPECT_NE(std::find(headers.begin(), headers.end(), reliable_header), headers.end());
  EXPECT_NE(std::find(headers.begin(), headers.end(), state_header), headers.end());
  EXPECT_TRUE(
      std::all_of(headers.begin(), headers.end(), [](auto h) { return h == reliable_header || h == state_header; }));

  // Counted apart on /metrics.
  ASSERT_TRUE(stats_reach([](const auto& s) {
    // The players counter covers both ports and ws_players only the browser's share, hence 2 and
    // 1.
    return s.players == 2 && s.ws_players == 1 && s.ws_connections == 1 && s.ws_bytes_in > 0 && s.ws_bytes_out > 0;
  }));
  const std::string metrics = service::prometheus_text(server_->stats(), {});
  // The leading newline ties the match to the start of a line, and the trailing one makes the
  // value exactly 1 rather than, say, 10. The byte total varies from run to run, so only its
  // presence is checked.
  EXPECT_NE(metrics.find("\nboxbots_ws_players 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("\nboxbots_ws_bytes_out_total "), std::string::npos);

  // A close frame ends the session as a disconnect does: the browser player's robot goes with it.
  web->disconnect();
  EXPECT_TRUE(native->wait_for<Destroyed>(2s, [&](const auto& e) { return e.view_id == web_robot.view_id; }));
  EXPECT_TRUE(native->wait_for<PlayerLeft>(2s, [&](const auto& e) { return e.actor == web_joined->actor; }));
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.players == 1 && s.ws_connections == 0 && s.ws_players == 0; }));
}

TEST_F(WsTest, TheServicesOwnDisconnectsReachABrowserPlayerBeforeTheClose) {
  struct Case {
    const char* what;
    DisconnectCause cause;
  };
  // Each cause gets a service of its own, because the last one stops it and the short hello limit
  // must start afresh.
  for (const Case c : {Case{"no hello in time", DisconnectCause::hello_expected},
                       Case{"closed by the master", DisconnectCause::closed_by_master},
                       Case{"the service stops", DisconnectCause::server_shutdown}}) {
    SCOPED_TRACE(c.what);
    service::ServiceConfig config = ws_config();
    // Short enough for the silent client to run into quickly; the other two cases send their hello
    // straight after connecting.
    config.hello_timeout_s = 0.3;
    start_service(config);
    auto web = std::make_unique<WsClient>();
    // Declared outside the branch that fills it, so that the master is still connected while the
    // browser player waits to be told.
    std::unique_ptr<RawClient> master;
    ASSERT_TRUE(web->connect(server_->ws_port()));
    if (c.cause != DisconnectCause::hello_expected) {
      web->send(Hello{protocol_version, "1.0", "web"});
      ASSERT_TRUE(web->wait_for<Welcome>());
    }
    if (c.cause == DisconnectCause::closed_by_master) {
      // The master has to be in the room before the browser player, since the right to close
      // another's connection belongs to the room's master.
      master = player("master");
      ASSERT_TRUE(master->enter_room());
      const auto joined = web->enter_room();
      ASSERT_TRUE(joined);
      master->send(CloseConnection{joined->actor});
    }
    if (c.cause == DisconnectCause::server_shutdown) server_->stop();
    // The cause arrives as an ordinary protocol message first; the close frame after it carries
    // only 1000, the code for a normal closure, in all three cases.
    const auto told = web->wait_for<Disconnect>(3s);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->cause, c.cause);
    EXPECT_TRUE(web->wait_disconnected());
    EXPECT_EQ(web->close_code(), 1000);
  }
}

TEST_F(WsTest, BadFramesCloseTheConnectionAndAreCounted) {
  auto native = player("native");
  ASSERT_TRUE(native->enter_room());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> message;
    bool text;
    int close_code;
  };
  std::vector<std::uint8_t> hello;
  // A valid hello, so that in the cases built on it the header byte or the text flag is the only
  // thing wrong.
  encode(Operation{Hello{protocol_version, "1.0", "x"}}, hello);
  // Takes the packet by value: the header goes into a copy, and hello can be used again for the
  // next case.
  auto with_header = [&](std::uint8_t header, std::vector<std::uint8_t> packet) {
    packet.insert(packet.begin(), header);
    return packet;
  };
  // 1002 is WebSocket's code for a protocol error and 1009 the one for a message too big. Only the
  // size case expects the latter.
  const std::vector<Case> cases = {
      {"a text message", with_header(reliable_header, hello), true, 1002},
      {"an empty message", {}, false, 1002},
      {"an unknown channel", with_header(0x80 | 2, hello), false, 1002},
      {"a reserved header bit", with_header(reliable_header | 0x10, hello), false, 1002},
      {"a packet above the largest transport packet",
       with_header(reliable_header, std::vector<std::uint8_t>(max_transport_packet + 1, 0)), false, 1009},
  };
  std::uint64_t closed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto web = web_player("web");
    const auto joined = web->enter_room();
    ASSERT_TRUE(joined);
    // Matched by actor number, because the native player stays through the loop and sees a player
    // named "web" join once per case.
    ASSERT_TRUE(native->wait_for<PlayerJoined>(2s, [&](const auto& e) { return e.player.actor == joined->actor; }));
    web->send_message(c.message, c.text);
    EXPECT_TRUE(web->wait_disconnected());
    EXPECT_EQ(web->close_code(), c.close_code);
    EXPECT_TRUE(native->wait_for<PlayerLeft>(2s, [&](const auto& e) { return e.actor == joined->actor; }));
    ++closed;
    // The bad-frame counter adds up over the loop, so after the third case it must be 3, while the
    // connection count falls back to 0 each time.
    EXPECT_TRUE(stats_reach([&](const auto& s) { return s.ws_bad_frames == closed && s.ws_connections == 0; }));
  }

  // A packet within the transport's bound but above the channel's is the rules' to drop, as on UDP.
  auto web = web_player("web");
  web->send_message(with_header(reliable_header, std::vector<std::uint8_t>(max_operation_packet + 1, 0)));
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::oversized) == 1; }));
  // An answered ping shows that the oversized packet cost only itself and not the connection.
  web->send(Ping{5});
  EXPECT_TRUE(web->wait_for<Pong>()) << "the connection stays";
  EXPECT_TRUE(native->connected());
}

TEST_F(WsTest, AReceiverThatStopsReadingIsCutOffAndWhatWasHeldForItReleased) {
  service::ServiceConfig config = ws_config();
  // Kept low so that the flood of calls below passes it soon after the small receive buffer has
  // filled.
  config.max_queued_bytes = 64 * 1024;
  start_service(config);
  auto sender = player("sender");
  const auto sender_joined = sender->enter_room();
  ASSERT_TRUE(sender_joined);
  auto stuck = socket_player("stuck", small_receive_buffer());
  ASSERT_TRUE(sender->wait_for<PlayerJoined>());
  const Instantiate robot = object(sender_joined->actor, 1, "Player");
  sender->send(robot);
  // The last read on this socket. It shows that the player was receiving normally before it
  // stopped.
  ASSERT_TRUE(next_event<Instantiated>(*stuck));
  // From here on `stuck` reads nothing.

  const std::string padding(max_value_string_length, 'x');
  // As many arguments as a call may have, each as long as allowed, so that few calls are needed to
  // build a backlog.
  std::vector<RpcArg> args(max_rpc_args, RpcArg{padding});
  for (int i = 0; i < 500 && sender->connected(); ++i) {
    sender->send(Rpc{robot.view_id, "addkill", args});
    // Lets the sender's own connection do its work after every fiftieth call (i = 49, 99 and so
    // on), so that the backlog grows at the receiver and not here.
    if (i % 50 == 49) sender->pump(20ms);
  }
  EXPECT_TRUE(sender->wait_for<PlayerLeft>(5s));
  // queued_bytes back at 0 shows that what was waiting for the cut-off player was released along
  // with its connection.
  EXPECT_TRUE(stats_reach(
      [](const auto& s) { return s.disconnected_for_backlog == 1 && s.ws_connections == 0 && s.queued_bytes == 0; },
      3s));
  EXPECT_TRUE(stuck->wait_closed());
  EXPECT_TRUE(sender->connected());
}

TEST_F(WsTest, AStatePacketWaitingBehindABlockedSocketIsReplacedByTheNewer) {
  auto sender = player("sender");
  const auto sender_joined = sender->enter_room();
  ASSERT_TRUE(sender_joined);
  auto slow = socket_player("slow", small_receive_buffer());
  const Instantiate robot = object(sender_joined->actor, 1, "Player");
  sender->send(robot);
  ASSERT_TRUE(next_event<Instantiated>(*slow));

  // Enough reliable traffic to fill the socket's buffers, so that what follows waits in the
  // service, then a stream of numbered state updates and a marker call after each tenth.
  const std::string padding(max_value_string_length, 'x');
  std::vector<RpcArg> args(max_rpc_args, RpcArg{padding});
  for (int i = 0; i < 300; ++i) {
    sender->send(Rpc{robot.view_id, "fill", args});
    if (i % 50 == 49) sender->pump(20ms);
  }
  // State is replaced only while it waits, so the test first makes sure that more than 16 KiB is
  // held in the service.
  ASSERT_TRUE(stats_reach([](const auto& s) { return s.queued_bytes > 16 * 1024; }, 3s)) << "the socket never blocked";
  constexpr int updates = 60;
  for (int k = 1; k <= updates; ++k) {
    // The update's number is its whole payload; 60 updates fit in the single byte.
    sender->send(State{{{robot.view_id, {std::uint8_t(k)}}}});
    if (k % 10 == 0) sender->send(Rpc{robot.view_id, "marker", {RpcArg{std::int32_t{k}}}});
    sender->pump(25ms);  // its own round each, as a client streaming at 40 a second
  }

  // Read it all now: every call in order, and of the state only what was newest when it went out.
  std::vector<int> markers;
  int fills = 0, state_packets = 0, last_state = 0;
  const auto deadline = Clock::now() + 5s;
  // Reading goes on until both ends are reached, the sixth marker (60 / 10) and state 60, since
  // the two travel on different channels and either may come last.
  while ((markers.size() < updates / 10 || last_state != updates) && Clock::now() < deadline) {
    auto m = slow->read_message(200ms);
    // A pause of 200 ms is no failure: the service may still be refilling the socket, and only the
    // overall deadline gives up.
    if (!m) continue;
    // Counts messages by their header, so a packet counts once however many entries it holds.
    if (!m->payload.empty() && m->payload[0] == state_header) ++state_packets;
    for (const auto& e : WsSocket::events_of(*m)) {
      if (const auto* call = std::get_if<RpcEvent>(&e)) {
        if (call->call.method == "fill") ++fills;
        if (call->call.method == "marker") markers.push_back(std::get<std::int32_t>(call->call.args.at(0)));
      }
      if (const auto* state = std::get_if<StateEvent>(&e)) last_state = state->entries.back().bytes.at(0);
    }
  }
  EXPECT_EQ(fills, 300);
  EXPECT_EQ(markers, (std::vector<int>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(last_state, updates) << "the newest state arrives";
  // Of 60 updates fewer than 30 may arrive. Had they been queued like the calls, all 60 would have
  // come.
  EXPECT_LT(state_packets, updates / 2) << "stale state was replaced, not queued";
  EXPECT_GT(server_->stats().ws_state_replaced, 0u);
}

TEST_F(WsTest, AHandshakeFloodExpiresAndFreshPlayersStillConnect) {
  service::ServiceConfig config = ws_config();
  // Exactly the flood below: eight connections from one address and four from another.
  config.max_peers = 12;
  config.hello_timeout_s = 1;  // also the upgrade's deadline
  config.busy_hello_timeout_s = 0.3;
  start_service(config);

  // Connections that never finish the upgrade: some silent, some stopping partway through it.
  auto half_open = [&](const std::string& source, bool partial) {
    WsSocket s;
    EXPECT_TRUE(s.connect(server_->ws_port(), from(source)));
    if (partial) {
      // The blank line that ends an HTTP request is missing, so the service keeps waiting for the
      // rest.
      const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n";
      s.send_bytes({reinterpret_cast<const std::uint8_t*>(start.data()), start.size()});
    }
    return s;
  };
  // Holds the sockets open; letting one go would free its place before the limits are tried.
  std::vector<WsSocket> flood;
  // Odd numbers stop partway, so four are silent and four partial. Eight is the limit on waiting
  // connections per address that this configuration leaves at its default.
  for (int i = 0; i < 8; ++i) flood.push_back(half_open("127.0.0.2", i % 2 == 1));
  WsSocket over_address = half_open("127.0.0.2", false);
  EXPECT_TRUE(over_address.wait_closed(5s)) << "a ninth waiting connection from one address is refused";
  for (int i = 0; i < 4; ++i) flood.push_back(half_open("127.0.0.3", false));  // the table is full
  // Comes from a third address with nothing waiting, so only the full table can be the reason for
  // its refusal.
  WsSocket over_table = half_open("127.0.0.4", false);
  EXPECT_TRUE(over_table.wait_closed(5s)) << "no more than max-peers connections";

  // They expire (within their 1 s window; the wait allows for a loaded machine), and a player
  // gets in.
  for (auto& s : flood) EXPECT_TRUE(s.wait_closed(8s));
  // The twelve timeouts are the flood itself, and the two refusals are over_address and
  // over_table, which never held a place.
  EXPECT_TRUE(
      stats_reach([](const auto& s) { return s.ws_handshake_timeouts == 12 && s.ws_refused_connections == 2; }));
  auto web = web_player("fresh");
  EXPECT_TRUE(web->enter_room());
}

TEST_F(WsTest, ConnectionsFromOneAddressAreCappedOverBothPorts) {
  service::ServiceConfig config = ws_config();
  config.max_connections_per_address = 3;
  config.max_pending_per_address = 2;
  start_service(config);

  // One silent connection on each port: the address's two waiting for hello.
  RawClient native_silent;
  ASSERT_TRUE(native_silent.connect(server_->port()));
  WsClient web_silent;
  ASSERT_TRUE(web_silent.connect(server_->ws_port()));
  WsClient third;
  ASSERT_TRUE(third.connect(server_->ws_port()));
  const auto refused = third.wait_for<Disconnect>();
  ASSERT_TRUE(refused) << "a third waiting connection";
  EXPECT_EQ(refused->cause, DisconnectCause::server_full);
  EXPECT_TRUE(third.wait_disconnected());

  // Saying hello moves these two out of the waiting count, which makes room for another newcomer,
  // but they still count towards the total of three.
  native_silent.send(Hello{protocol_version, "1.0", "a"});
  web_silent.send(Hello{protocol_version, "1.0", "b"});
  ASSERT_TRUE(native_silent.wait_for<Welcome>() && web_silent.wait_for<Welcome>());
  auto web = web_player("c");
  EXPECT_TRUE(web->connected()) << "below the total once the others said hello";
  RawClient fourth;
  // The result is not checked, because a refusal is expected here. On the UDP port its cause comes
  // as the transport's disconnect data instead of a message.
  fourth.connect(server_->port());
  EXPECT_TRUE(fourth.wait_disconnected(2s) &&
              fourth.disconnect_data() == static_cast<std::uint32_t>(DisconnectCause::server_full))
      << "above the total, on the other port";
  // Refused were `third` and `fourth`; connected are a, b and c.
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.refused_connections == 2 && s.connections == 3; }));
}

TEST_F(WsTest, BehindATrustedProxyConnectionsCountUnderTheForwardedAddress) {
  service::ServiceConfig config = ws_config();
  config.max_connections_per_address = 1;
  config.ws_trusted_proxies = {"127.0.0.5"};
  start_service(config);
  auto connect = [&](const std::string& source, const std::string& forwarded) {
    auto s = std::make_unique<WsSocket>();
    EXPECT_TRUE(s->connect(server_->ws_port(), from(source)));
    // Hello is sent only after a successful upgrade, and the socket is returned either way, so a
    // refused one can be examined by the caller.
    if (s->upgrade(2s, "X-Forwarded-For: " + forwarded + "\r\n")) s->send(Hello{protocol_version, "1.0", "p"});
    return s;
  };
  // The proxy's own address holds any number; each forwarded one holds its one.
  auto a = connect("127.0.0.5", "198.51.100.1, 203.0.113.7");
  auto b = connect("127.0.0.5", "203.0.113.8");
  EXPECT_TRUE(next_event<Welcome>(*a) && next_event<Welcome>(*b));
  // Repeats the forwarded address of b, which is still connected and so holds that address's only
  // place.
  auto again = connect("127.0.0.5", "203.0.113.8");
  const auto refused = next_event<Disconnect>(*again);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->cause, DisconnectCause::server_full);
  // Anyone else's header is not believed: it counts under its own address.
  auto claimed = connect("127.0.0.6", "203.0.113.9");
  EXPECT_TRUE(next_event<Welcome>(*claimed));
  auto second = connect("127.0.0.6", "203.0.113.10");
  // Here the refusal shows as an upgrade that doesn't succeed, whereas the proxied one above was
  // upgraded and then told server_full. The new forwarded address made no difference.
  EXPECT_FALSE(second->upgraded());
  EXPECT_TRUE(second->wait_closed());
}

TEST_F(WsTest, SecureWebSocketWithACertificateMadeForTheTest) {
  TempDir dir;
  const std::string cert = dir.str() + "/cert.pem", key = dir.str() + "/key.pem";
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl (scripts/deps installs it)";
  service::ServiceConfig config = ws_config();
  config.ws_cert = cert;
  config.ws_key = key;
  start_service(config);

  auto native = player("native");
  ASSERT_TRUE(native->enter_room());
  WsSocket::Options tls;
  // Being self-signed, the certificate is its own authority, so the client can verify the service
  // against the same file.
  tls.tls_ca_file = cert;
  auto web = socket_player("secure", tls);
  EXPECT_TRUE(native->wait_for<PlayerJoined>(2s, [](const auto& e) { return e.player.nickname == "secure"; }));
  // Actor 1 is the native player, the first into a new room.
  native->send(object(1, 1, "Player"));
  EXPECT_TRUE(next_event<Instantiated>(*web)) << "the native player's robot reaches the browser";

  WsSocket plain;
  // The TCP connection itself succeeds; it is the unencrypted upgrade request that a port
  // expecting TLS can't answer.
  ASSERT_TRUE(plain.connect(server_->ws_port()));
  EXPECT_FALSE(plain.upgrade(1s)) << "no plain WebSocket on a wss:// port";
}

TEST(WsConfig, BadWebSocketSettingsAreRefusedBeforeListening) {
  TempDir dir;
  const std::string file = dir.str() + "/cert.pem";
  // Exists and can be read, so the first two cases fail only for the missing half of the pair.
  std::ofstream(file) << "x";
  struct Case {
    const char* what;
    std::function<void(service::ServiceConfig&)> set;
  };
  const std::vector<Case> cases = {
      {"a certificate without its key", [&](auto& c) { c.ws_cert = file; }},
      {"a key without its certificate", [&](auto& c) { c.ws_key = file; }},
      {"a certificate that cannot be read",
       [&](auto& c) {
         c.ws_cert = dir.str() + "/none.pem";
         c.ws_key = file;
       }},
      {"a proxy that is no address", [](auto& c) { c.ws_trusted_proxies = {"proxy.example"}; }},
      {"a port out of range", [](auto& c) { c.ws_port = 70000; }},
  };
  for (const auto& c : cases) {
    // A fresh configuration per case, so that the setting changed by the case is the only one at
    // fault.
    service::ServiceConfig config;
    config.ws_port = 0;
    c.set(config);
    EXPECT_TRUE(service::config_error(config)) << c.what;
  }
  // The configuration is built in a lambda called on the spot, as the server takes it at
  // construction. With these files start() has to return false and leave a reason in error().
  service::Server server([&] {
    service::ServiceConfig config;
    config.ws_port = 0;
    config.ws_cert = config.ws_key = file;  // readable, but no certificate
    return config;
  }());
  EXPECT_FALSE(server.start(0, "127.0.0.1"));
  EXPECT_FALSE(server.error().empty());
}

TEST(WsAddressKey, PlayersCountByIPv4AddressOrIPv6Prefix) {
  // The parsed address is dereferenced unchecked, so only well-formed addresses may be passed.
  auto key = [](const char* text) { return service::address_key(*service::parse_address(text)); };
  EXPECT_EQ(key("203.0.113.5"), key("::ffff:203.0.113.5")) << "IPv4 mapped into IPv6 is the IPv4 address";
  EXPECT_EQ(key("2001:db8:1:2::1"), key("2001:db8:1:2:ffff::9")) << "one /64 is one subscriber";
  // The fourth group differs, 2 against 3, and it still belongs to the first 64 bits, so these are
  // two subscribers.
  EXPECT_NE(key("2001:db8:1:2::1"), key("2001:db8:1:3::1"));
  // IPv4 keys fit in 32 bits; an IPv6 key above that range can't be counted together with one.
  EXPECT_GT(key("2001:db8::1"), 0xffffffffULL) << "never an IPv4 key";
}

}  // namespace
}  // namespace bb::test

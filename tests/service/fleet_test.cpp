// The region's room directory: processes register with their open rooms, leave on a clean stop,
// expire when they die, and carry on alone while the directory is away. Metrics and probes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "service/fleet/room_directory.hpp"
#include "service/server.hpp"
#include "tests/service/fleet_fixture.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/net/raw_client.hpp"
#include "tests/support/net/ws_client.hpp"
#include "tests/support/redis_process.hpp"
#include "tests/support/tcp_client.hpp"

namespace bb::test {
namespace {

using namespace std::chrono_literals;

// The region has to be the one Observer reads, "test", or the observer would not see these
// members.
service::ServiceConfig fleet_config(const std::string& url) {
  service::ServiceConfig c;
  c.region = "test";
  c.directory = url;
  return c;
}

// Held by pointer so that a test can stop one member in the middle, by resetting it, while the
// others run on.
std::unique_ptr<LoopbackService> start_member(const std::string& url) {
  return std::make_unique<LoopbackService>(fleet_config(url));
}

// Compared as text with the address in a directory entry, so it must be spelled just as the
// process publishes it.
std::string address_of(const service::Server& s) { return "127.0.0.1:" + std::to_string(s.port()); }

TEST(RoomDirectoryUrl, AcceptsOnlyRedisAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    std::uint16_t port;
    // Rows without credentials leave these two empty, and the parser must then report both as
    // empty.
    const char* user = "";
    const char* password = "";
  };
  // A missing port means 6379. The last "@" ends the credentials, so ":p@ss@h:1" gives the
  // password "p@ss" and the host "h". Escapes are decoded after the split: "p%40ss%3Aw0rd" becomes
  // "p@ss:w0rd", and its "@" and ":" divide nothing.
  const Case cases[] = {
      {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380},
      {"redis://dir.local", true, "dir.local", 6379},
      {"redis://h:1/", true, "h", 1},
      {"redis://h:0", false, "", 0},
      {"redis://h:65536", false, "", 0},
      {"redis://h:abc", false, "", 0},
      {"redis://:6379", false, "", 0},
      {"http://h:6379", false, "", 0},
      {"redis://h;rm -rf:1", false, "", 0},
      {"", false, "", 0},
      // Credentials: a user and a password, a password alone, escapes, and an "@" of its own.
      {"redis://fleet:s3cret@h:7000", true, "h", 7000, "fleet", "s3cret"},
      {"redis://:s3cret@h", true, "h", 6379, "", "s3cret"},
      {"redis://:p%40ss%3Aw0rd@h:1", true, "h", 1, "", "p@ss:w0rd"},
      {"redis://:p@ss@h:1", true, "h", 1, "", "p@ss"},
      {"redis://fleet@h:1", false, "", 0},  // a user without a password
      {"redis://:@h:1", false, "", 0},
      {"redis://:bad%zzescape@h:1", false, "", 0},
      {"redis://h:s3cret", false, "", 0},  // "@" forgotten: refused without repeating it
  };
  for (const Case& c : cases) {
    std::string why;
    auto parsed = service::parse_redis_url(c.url, &why);
    // Fatal, because the accepted rows read through `parsed` right below, which an empty result
    // would not allow.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url << ": " << why;
    if (c.ok) {
      EXPECT_EQ(parsed->host, c.host) << c.url;
      EXPECT_EQ(parsed->port, c.port) << c.url;
      EXPECT_EQ(parsed->user, c.user) << c.url;
      EXPECT_EQ(parsed->password, c.password) << c.url;
      const std::string shown = service::redacted_url(*parsed);
      // Skipped without a password: searching for an empty string finds it at position 0, and
      // there is nothing to mask.
      if (*c.password != '\0') {
        EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
        EXPECT_NE(shown.find(":***@"), std::string::npos) << shown;
      }
    } else {
      EXPECT_FALSE(why.empty()) << c.url;
      EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
    }
  }
}

TEST(FleetConfig, RefusesWhatCannotWork) {
  struct Case {
    const char* directory;
    const char* public_address;
    const char* bind;
    int metrics_port;
    bool ok;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:1", "", "127.0.0.1", -1, true},
      {"redis://127.0.0.1:1", "", "0.0.0.0", -1, false},  // others could not reach "0.0.0.0"
      {"redis://127.0.0.1:1", "games.example:5055", "0.0.0.0", -1, true},
      {"", "games.example", "0.0.0.0", -1, false},
      {"", "games.example:0", "0.0.0.0", -1, false},
      {"", ":5055", "0.0.0.0", -1, false},
      {"", "", "0.0.0.0", 70000, false},
      {"", "", "0.0.0.0", -2, false},
      {"ftp://x", "", "127.0.0.1", -1, false},
      // What a Redirect can carry: 3..64 bytes of a host name and a port.
      {"", "a:1", "0.0.0.0", -1, true},
      {"", "h2345678901234567890123456789012345678901234567890123456789:5055", "0.0.0.0", -1, true},
      {"", "h23456789012345678901234567890123456789012345678901234567890123456789:5055", "0.0.0.0", -1, false},
      {"", "a_b:5055", "0.0.0.0", -1, false},
      {"", "games example:5055", "0.0.0.0", -1, false},
  };
  for (const Case& c : cases) {
    service::ServiceConfig config;
    config.directory = c.directory;
    config.public_address = c.public_address;
    config.bind = c.bind;
    config.metrics_port = c.metrics_port;
    // config_error returns the reason for a refusal, so an empty result means the configuration is
    // accepted.
    EXPECT_EQ(!service::config_error(config).has_value(), c.ok) << c.directory << " " << c.public_address;
  }
  // Where browser players are sent: a URL a redirect carries, and only for a WebSocket port.
  struct WsCase {
    std::string public_address;
    std::string public_ws_address;
    int ws_port;
    bool ok;
  };
  const std::string long_host(55, 'h');
  const WsCase ws_cases[] = {
      {"games.example:5055", "", 5056, true},  // ws://games.example:5056
      {"", "", 5056, true},                    // ws://127.0.0.1:5056
      {"games.example:5055", "wss://games.example/play", 5056, true},
      {"games.example:5055", "wss://games.example/play", -1, false},  // nothing to send them to
      {"games.example:5055", "games.example:5056", 5056, false},      // no scheme
      {"games.example:5055", "wss://games.example/pl ay", 5056, false},
      // Derived from a long public host it would not fit a redirect: it must be given.
      {long_host + ":5055", "", 5056, false},
      {long_host + ":5055", "wss://short.example", 5056, true},
  };
  for (const WsCase& c : ws_cases) {
    service::ServiceConfig config;
    config.directory = "redis://127.0.0.1:1";
    config.bind = c.public_address.empty() ? "127.0.0.1" : "0.0.0.0";
    config.public_address = c.public_address;
    config.public_ws_address = c.public_ws_address;
    config.ws_port = c.ws_port;
    EXPECT_EQ(!service::config_error(config).has_value(), c.ok)
        << c.public_address << " " << c.public_ws_address << " " << c.ws_port;
  }
  // A password in the URL and another from a file or the environment: which one was meant?
  service::ServiceConfig twice;
  twice.directory = "redis://:pw-in-url@127.0.0.1:1";
  twice.directory_password = "pw-from-file";
  twice.bind = "127.0.0.1";
  ASSERT_TRUE(service::config_error(twice).has_value());
  // Both passwords begin with "pw-", so one search shows that the message repeats neither.
  EXPECT_EQ(service::config_error(twice)->find("pw-"), std::string::npos);
}

// The Redis process is declared first and so destroyed last: the observer and the members still
// have their directory while they shut down.
TEST(Fleet, ProcessesRegisterWithTheirRoomsAndLeaveOnAStop) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running()) << "redis-server did not start (scripts/deps installs it)";
  Observer observer(redis.url());
  auto a = start_member(redis.url());
  auto b = start_member(redis.url());
  auto c = start_member(redis.url());
  ASSERT_TRUE(wait_until([&] { return observer.processes() == 3; }, 5s)) << observer.processes();
  // The count alone could be reached by other entries, so each member is also looked up by its own
  // address.
  for (auto* s : {a.get(), b.get(), c.get()}) EXPECT_TRUE(observer.has_address(address_of(*s)));
  EXPECT_TRUE(wait_until([&] { return a->ready() && b->ready() && c->ready(); }, 3s));

  RawClient player;
  ASSERT_TRUE(player.join_service(b->port(), "1.0", "pat"));
  player.send(net::CreateRoom{"", 15, true, true});
  ASSERT_TRUE(player.wait_for<net::RoomJoined>());
  // Takes a new view on each call, as entries change between polls. It wants exactly one open room
  // in B's entry, holding one player of 15 and carrying the version that player joined with.
  auto room_published = [&] {
    for (const auto& p : observer.view().processes)
      if (p.address == address_of(*b) && p.open_rooms.size() == 1 && p.open_rooms[0].players == 1 &&
          p.open_rooms[0].max_players == 15 && p.open_rooms[0].version == "1.0")
        return true;
    return false;
  };
  EXPECT_TRUE(wait_until(room_published, 5s));

  // Copied before the reset, after which there is no server left to ask for its port.
  const std::string gone = address_of(*c);
  c.reset();  // a clean stop removes the entry at once, not at expiry
  EXPECT_TRUE(wait_until([&] { return !observer.has_address(gone); }, 2s));
  // The other two must still be there: one member's stop removes its own entry and no other.
  EXPECT_EQ(observer.processes(), 2u);
}

TEST(Fleet, DirectoryAwayAtStartThenBack) {
  // The port is picked before anything listens on it, because the member needs the directory's URL
  // while no Redis is running yet.
  const std::uint16_t port = RedisProcess::free_port();
  const std::string url = "redis://127.0.0.1:" + std::to_string(port);
  auto server = start_member(url);
  ASSERT_TRUE(server->running());
  // Alone, it still serves players; it is only not ready for an orchestrator.
  RawClient player;
  EXPECT_TRUE(player.join_service(server->port(), "1.0", "pat"));
  EXPECT_TRUE(player.enter_room(15));
  // Not ready because a directory is configured and out of reach. With none configured the service
  // is ready on its own, as MetricsAndProbes shows.
  EXPECT_FALSE(server->ready());

  // Started on the port the member was given. The member is not restarted or told, so it has to
  // find the directory by its own retries.
  RedisProcess redis(port);
  ASSERT_TRUE(redis.running());
  Observer observer(url);
  EXPECT_TRUE(wait_until([&] { return observer.has_address(address_of(*server)); }, 6s));
  EXPECT_TRUE(wait_until([&] { return server->ready(); }, 3s));

  redis.stop();  // and away again mid-run: nothing breaks, readiness follows
  // Waited for, not checked at once: the member needs some time to notice that the directory has
  // gone.
  EXPECT_TRUE(wait_until([&] { return !server->ready(); }, 5s));
  // A new client, since one already in a room would not show that players can still connect and
  // get a room without the directory.
  RawClient late;
  EXPECT_TRUE(late.join_service(server->port(), "1.0", "lee"));
  EXPECT_TRUE(late.enter_room(15));
}

TEST(Fleet, MetricsAndProbes) {
  service::ServiceConfig config;
  config.region = "test";
  // Port 0 lets the system choose, so parallel tests do not collide; the port chosen is read back
  // below.
  config.metrics_port = 0;
  LoopbackService server(config);
  ASSERT_NE(server.metrics_port(), 0);
  const std::uint16_t http = server.metrics_port();

  RawClient player;
  ASSERT_TRUE(player.join_service(server.port(), "1.0", "pat"));
  ASSERT_TRUE(player.enter_room(15));
  // The page is fetched once and not polled, so the service must have counted the room before
  // that.
  ASSERT_TRUE(wait_until([&] { return server.stats().rooms == 1; }, 2s));
  auto metrics = http_get(http, "/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  // A line feed after the value makes the match exact: "boxbots_rooms 1" would also be found in
  // "boxbots_rooms 10". The histogram piece stops at its label, because the number after it
  // depends on the run.
  for (const char* line :
       {"boxbots_rooms 1\n", "boxbots_players 1\n", "boxbots_directory_configured 0\n",
        "boxbots_relay_hold_seconds_bucket{le=\"+Inf\"}", "boxbots_dropped_total{reason=\"malformed\"} 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << "\n" << metrics->body;
  EXPECT_EQ(http_get(http, "/live")->status, 200);
  EXPECT_EQ(http_get(http, "/ready")->status, 200);

  server.drain();
  EXPECT_EQ(http_get(http, "/ready")->status, 503);
  // A draining service still accepts the connection and the login; what it refuses is a room,
  // whether created or picked at random.
  RawClient late;
  ASSERT_TRUE(late.join_service(server.port(), "1.0", "lee"));
  late.send(net::CreateRoom{"", 15, true, true});
  EXPECT_TRUE(late.wait_for<net::JoinFailed>());
  late.send(net::JoinRandomRoom{});
  EXPECT_TRUE(late.wait_for<net::JoinFailed>());
}

TEST(FleetProcess, KilledProcessExpiresWhileOthersServe) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running());
  Observer observer(redis.url());
  auto survivor = start_member(redis.url());
  // A process of its own, because SIGKILL on a service inside the test would end the test as well.
  BoxbotsServer doomed({"--port", "0", "--bind", "127.0.0.1", "--region", "test", "--directory", redis.url()});
  const std::uint16_t port = doomed.port_after("listening on 127.0.0.1:");
  ASSERT_NE(port, 0);
  const std::string doomed_address = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(wait_until([&] { return observer.has_address(doomed_address); }, 10s));
  // SIGKILL cannot be caught, so none of the process's shutdown code runs and its entry can only
  // go by expiring.
  doomed.signal(SIGKILL);
  EXPECT_TRUE(doomed.exits_within(5s));
  EXPECT_TRUE(wait_until([&] { return !observer.has_address(doomed_address); }, 10s));
  // The survivor renews its entry all the while, so the expiry must take the dead process alone.
  EXPECT_TRUE(observer.has_address(address_of(*survivor)));
  RawClient player;
  EXPECT_TRUE(player.join_service(survivor->port(), "1.0", "pat"));
}

TEST(FleetProcess, BrowserPlayersAreSentOnlyToWebSocketAddressesThatAnswerAndJoinThere) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running());
  Observer observer(redis.url());
  // A TCP port bound but not listening: nothing can take a connection there.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in closed_address{};
  // The port stays zero from the initialiser, so bind lets the kernel choose one and getsockname
  // tells which.
  closed_address.sin_family = AF_INET;
  closed_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof closed_address;
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&closed_address), sizeof closed_address), 0);
  ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&closed_address), &size), 0);
  // The socket stays open, without listen, until the end of the test: connections to the port are
  // refused, and nothing else can take it meanwhile and start answering.
  const std::string nowhere = "ws://127.0.0.1:" + std::to_string(ntohs(closed_address.sin_port)) + "/play";

  // A and B take browser players; C only desktop ones; D publishes a WebSocket address where
  // nothing answers.
  struct Member {
    // Owned by pointer so that a Member can be returned by value; the process object lives until
    // the test ends.
    std::unique_ptr<BoxbotsServer> process;
    std::uint16_t port = 0;
    std::uint16_t ws_port = 0;
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  };
  // Starts one process and reads its ports from its log. Without `websocket` the ws_port stays 0,
  // which is why C is checked by its game port alone.
  auto start = [&](bool websocket, const std::string& public_ws_address = "") {
    std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1", "--region", "test", "--directory", redis.url()};
    if (websocket) args.insert(args.end(), {"--ws-port", "0"});
    if (!public_ws_address.empty()) args.insert(args.end(), {"--public-ws-address", public_ws_address});
    Member m;
    m.process = std::make_unique<BoxbotsServer>(args);
    m.port = m.process->port_after("listening on 127.0.0.1:");
    if (websocket) m.ws_port = m.process->port_after("WebSocket players on ws://127.0.0.1:");
    return m;
  };
  // D opens a real WebSocket port but publishes `nowhere` in its place, so its entry looks usable
  // to browsers until someone tries the address.
  const Member a = start(true), b = start(true), c = start(false), d = start(true, nowhere);
  ASSERT_NE(a.ws_port, 0);
  ASSERT_NE(b.ws_port, 0);
  ASSERT_NE(c.port, 0);
  ASSERT_NE(d.ws_port, 0);
  const std::string b_ws = "ws://127.0.0.1:" + std::to_string(b.ws_port);

  // Open rooms: B's of one (a browser player's), C's of two and D's of three (desktop players').
  WsClient b_player;
  ASSERT_TRUE(b_player.join_service(b.ws_port, "1.0", "bea"));
  const auto b_room = b_player.enter_room(15);
  ASSERT_TRUE(b_room);
  RawClient desktop_players[5];
  std::string d_room;
  for (int i = 0; i < 5; ++i) {
    // Players 0 and 1 go to C, and 2, 3 and 4 to D, which gives rooms of two and three. With B's
    // one, the fullest room is one that no browser can reach.
    const Member& at = i < 2 ? c : d;
    ASSERT_TRUE(desktop_players[i].join_service(at.port, "1.0", "dan"));
    const auto joined = desktop_players[i].enter_room(15);
    ASSERT_TRUE(joined);
    // Set by each of D's three players. They share a room, as `published` then confirms by finding
    // three players in it, so the last value serves for all.
    if (&at == &d) d_room = joined->room_name;
  }
  // B, C and D each add one only when both the WebSocket address and the player count in their
  // entry are right, hence 3. A has no room to check and counts only towards the four processes.
  auto published = [&] {
    const auto v = observer.view();
    int seen = 0;
    for (const auto& p : v.processes) {
      const std::size_t players = p.open_rooms.empty() ? 0 : p.open_rooms[0].players;
      if (p.address == b.address()) seen += p.ws_address == b_ws && players == 1;
      if (p.address == c.address()) seen += p.ws_address.empty() && players == 2;
      if (p.address == d.address()) seen += p.ws_address == nowhere && players == 3;
    }
    return v.processes.size() == 4 && seen == 3;
  };
  ASSERT_TRUE(wait_until(published, 10s));
  // The observer's view does not tell what A has read or probed, so there is nothing here to poll
  // and the wait is a fixed one.
  std::this_thread::sleep_for(2500ms);  // A has read the rooms and checked every address

  // A desktop player on A goes to the fullest room, D's ...
  RawClient desktop;
  ASSERT_TRUE(desktop.join_service(a.port, "1.0", "dee"));
  desktop.send(net::JoinRandomRoom{});
  const auto to_d = desktop.wait_for<net::Redirect>();
  ASSERT_TRUE(to_d);
  // D's dead WebSocket address does not rule it out here, as a desktop player connects to its
  // other address.
  EXPECT_EQ(to_d->address, d.address());
  EXPECT_EQ(to_d->room, d_room);

  // ... a browser player only where a browser connects: B's room, at B's WebSocket address.
  WsClient browser;
  ASSERT_TRUE(browser.join_service(a.ws_port, "1.0", "wes"));
  browser.send(net::JoinRandomRoom{});
  const auto to_b = browser.wait_for<net::Redirect>();
  ASSERT_TRUE(to_b);
  // By fullness alone D (3) or C (2) would win over B (1). C publishes no WebSocket address and
  // D's does not answer, which leaves B.
  EXPECT_EQ(to_b->address, b_ws);
  EXPECT_EQ(to_b->room, b_room->room_name);
  // Followed as the browser's game follows it: to that address, joining the room by name.
  browser.disconnect();
  WsClient moved;
  ASSERT_TRUE(moved.join_service(b.ws_port, "1.0", "wes"));
  moved.send(net::JoinRoom{to_b->room});
  const auto joined = moved.wait_for<net::RoomJoined>();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->room_name, b_room->room_name);
  // The player already in the room sees the newcomer arrive, so both are in the same room and not
  // in two of one name.
  EXPECT_TRUE(b_player.wait_for<net::PlayerJoined>());
  ::close(closed);
}

TEST(FleetProcess, SigtermDrainsUntilTheLastRoomEnds) {
  // The waits after the signal add up to at most 25.5 s (10 s, 500 ms and 15 s), below the 30
  // given as the grace. Keep them below it if either changes.
  BoxbotsServer server({"--port", "0", "--bind", "127.0.0.1", "--metrics-port", "0", "--drain-grace", "30"});
  const std::uint16_t port = server.port_after("listening on 127.0.0.1:");
  const std::uint16_t metrics = server.port_after("metrics on http://127.0.0.1:");
  ASSERT_NE(port, 0);
  ASSERT_NE(metrics, 0);
  ASSERT_TRUE(wait_until(
      [&] {
        // The request may get no answer while the process is starting, so the result is tested
        // before its status is read.
        auto r = http_get(metrics, "/ready");
        return r && r->status == 200;
      },
      15s));
  RawClient player;
  ASSERT_TRUE(player.join_service(port, "1.0", "pat"));
  ASSERT_TRUE(player.enter_room(15));

  server.signal(SIGTERM);
  EXPECT_TRUE(wait_until(
      [&] {
        auto r = http_get(metrics, "/ready");
        return r && r->status == 503;
      },
      10s));
  // Readiness has already dropped to 503 here, so the drain is under way, and only the player
  // still in a room holds the process back.
  EXPECT_FALSE(server.exits_within(500ms)) << "a match in play ends before the process does";
  player.disconnect();
  EXPECT_TRUE(server.exits_within(15s));  // once the goodbye (or, under load, the time-out) is in
}

}  // namespace
}  // namespace bb::test

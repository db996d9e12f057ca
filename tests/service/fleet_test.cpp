// The region's room directory: processes register with their open rooms, leave on a clean stop,
// expire when they die, and carry on alone while the directory is away. Metrics and probes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "service/fleet/room_directory.hpp"
#include "service/server.hpp"
#include "tests/support/net/raw_client.hpp"
#include "tests/support/redis_process.hpp"
#include "tests/support/server_process.hpp"

namespace bb::test {
namespace {

using namespace std::chrono_literals;
using service::FleetView;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

// Reads the region as any process would, without registering itself.
class Observer {
 public:
  explicit Observer(const std::string& url) {
    service::DirectoryConfig c;
    c.address = *service::parse_redis_url(url, nullptr);
    c.region = "test";
    c.heartbeat = 100ms;
    dir_ = std::make_unique<service::RoomDirectory>(c);
    dir_->start();
  }
  FleetView view() const { return dir_->view(); }
  std::size_t processes() const { return view().processes.size(); }
  bool has_address(const std::string& address) const {
    const auto v = view();
    return std::any_of(v.processes.begin(), v.processes.end(), [&](const auto& p) { return p.address == address; });
  }

 private:
  std::unique_ptr<service::RoomDirectory> dir_;
};

service::ServiceConfig fleet_config(const std::string& url) {
  service::ServiceConfig c;
  c.region = "test";
  c.directory = url;
  return c;
}

std::unique_ptr<service::Server> start_member(const std::string& url) {
  auto config = fleet_config(url);
  auto server = std::make_unique<service::Server>(config);
  EXPECT_TRUE(server->start(0, "127.0.0.1")) << server->error();
  return server;
}

std::string address_of(const service::Server& s) { return "127.0.0.1:" + std::to_string(s.port()); }

TEST(RoomDirectoryUrl, AcceptsOnlyRedisAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380}, {"redis://dir.local", true, "dir.local", 6379},
      {"redis://h:1/", true, "h", 1},                        {"redis://h:0", false, "", 0},
      {"redis://h:65536", false, "", 0},                     {"redis://h:abc", false, "", 0},
      {"redis://:6379", false, "", 0},                       {"http://h:6379", false, "", 0},
      {"redis://h;rm -rf:1", false, "", 0},                  {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string why;
    auto parsed = service::parse_redis_url(c.url, &why);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url << ": " << why;
    if (c.ok) {
      EXPECT_EQ(parsed->host, c.host) << c.url;
      EXPECT_EQ(parsed->port, c.port) << c.url;
    } else {
      EXPECT_FALSE(why.empty()) << c.url;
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
  };
  for (const Case& c : cases) {
    service::ServiceConfig config;
    config.directory = c.directory;
    config.public_address = c.public_address;
    config.bind = c.bind;
    config.metrics_port = c.metrics_port;
    EXPECT_EQ(!service::config_error(config).has_value(), c.ok) << c.directory << " " << c.public_address;
  }
}

TEST(Fleet, ProcessesRegisterWithTheirRoomsAndLeaveOnAStop) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running()) << "redis-server did not start (scripts/deps installs it)";
  Observer observer(redis.url());
  auto a = start_member(redis.url());
  auto b = start_member(redis.url());
  auto c = start_member(redis.url());
  ASSERT_TRUE(eventually([&] { return observer.processes() == 3; }, 5s)) << observer.processes();
  for (auto* s : {a.get(), b.get(), c.get()}) EXPECT_TRUE(observer.has_address(address_of(*s)));
  EXPECT_TRUE(eventually([&] { return a->ready() && b->ready() && c->ready(); }, 3s));

  RawClient player;
  ASSERT_TRUE(player.join_service(b->port(), "1.0", "pat"));
  ASSERT_TRUE(player.enter_room(15));
  auto room_published = [&] {
    for (const auto& p : observer.view().processes)
      if (p.address == address_of(*b) && p.open_rooms.size() == 1 && p.open_rooms[0].players == 1 &&
          p.open_rooms[0].max_players == 15 && p.open_rooms[0].version == "1.0")
        return true;
    return false;
  };
  EXPECT_TRUE(eventually(room_published, 5s));

  const std::string gone = address_of(*c);
  c.reset();  // a clean stop removes the entry at once, not at expiry
  EXPECT_TRUE(eventually([&] { return !observer.has_address(gone); }, 2s));
  EXPECT_EQ(observer.processes(), 2u);
}

TEST(Fleet, DirectoryAwayAtStartThenBack) {
  const std::uint16_t port = RedisProcess::free_port();
  const std::string url = "redis://127.0.0.1:" + std::to_string(port);
  auto server = start_member(url);
  ASSERT_TRUE(server->running());
  // Alone, it still serves players; it is only not ready for an orchestrator.
  RawClient player;
  EXPECT_TRUE(player.join_service(server->port(), "1.0", "pat"));
  EXPECT_TRUE(player.enter_room(15));
  EXPECT_FALSE(server->ready());

  RedisProcess redis(port);
  ASSERT_TRUE(redis.running());
  Observer observer(url);
  EXPECT_TRUE(eventually([&] { return observer.has_address(address_of(*server)); }, 6s));
  EXPECT_TRUE(eventually([&] { return server->ready(); }, 3s));

  redis.stop();  // and away again mid-run: nothing breaks, readiness follows
  EXPECT_TRUE(eventually([&] { return !server->ready(); }, 5s));
  RawClient late;
  EXPECT_TRUE(late.join_service(server->port(), "1.0", "lee"));
  EXPECT_TRUE(late.enter_room(15));
}

TEST(Fleet, MetricsAndProbes) {
  service::ServiceConfig config;
  config.region = "test";
  config.metrics_port = 0;
  service::Server server(config);
  ASSERT_TRUE(server.start(0, "127.0.0.1")) << server.error();
  ASSERT_NE(server.metrics_port(), 0);
  httplib::Client http("127.0.0.1", server.metrics_port());

  RawClient player;
  ASSERT_TRUE(player.join_service(server.port(), "1.0", "pat"));
  ASSERT_TRUE(player.enter_room(15));
  ASSERT_TRUE(eventually([&] { return server.stats().rooms == 1; }, 2s));
  auto metrics = http.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  for (const char* line : {"boxbots_rooms 1\n", "boxbots_players 1\n", "boxbots_directory_configured 0\n",
                           "boxbots_relay_hold_seconds_bucket{le=\"+Inf\"}", "boxbots_dropped_total{reason=\"malformed\"} 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << "\n" << metrics->body;
  EXPECT_EQ(http.Get("/live")->status, 200);
  EXPECT_EQ(http.Get("/ready")->status, 200);

  server.drain();
  EXPECT_EQ(http.Get("/ready")->status, 503);
  RawClient late;
  ASSERT_TRUE(late.join_service(server.port(), "1.0", "lee"));
  late.send(net::CreateRoom{"", 15, true, true});
  EXPECT_TRUE(late.wait_for<net::JoinFailed>());
  late.send(net::JoinRandomRoom{});
  EXPECT_TRUE(late.wait_for<net::JoinFailed>());
}

// Whole processes: what an orchestrator does to them. Each listens on ports the system picks
// (--port 0, --metrics-port 0) and says which in its log, so parallel tests never collide.
struct BoxbotsServer : ServerProcess {
  explicit BoxbotsServer(std::vector<std::string> args) : ServerProcess(BB_SERVER_BINARY, std::move(args)) {}
};

TEST(FleetProcess, KilledProcessExpiresWhileOthersServe) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running());
  Observer observer(redis.url());
  auto survivor = start_member(redis.url());
  BoxbotsServer doomed({"--port", "0", "--bind", "127.0.0.1", "--region", "test", "--directory", redis.url()});
  const std::uint16_t port = doomed.port_after("listening on 127.0.0.1:");
  ASSERT_NE(port, 0);
  const std::string doomed_address = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(eventually([&] { return observer.has_address(doomed_address); }, 10s));
  doomed.signal(SIGKILL);
  EXPECT_TRUE(doomed.exits_within(5s));
  EXPECT_TRUE(eventually([&] { return !observer.has_address(doomed_address); }, 10s));
  EXPECT_TRUE(observer.has_address(address_of(*survivor)));
  RawClient player;
  EXPECT_TRUE(player.join_service(survivor->port(), "1.0", "pat"));
}

TEST(FleetProcess, SigtermDrainsUntilTheLastRoomEnds) {
  BoxbotsServer server({"--port", "0", "--bind", "127.0.0.1", "--metrics-port", "0", "--drain-grace", "30"});
  const std::uint16_t port = server.port_after("listening on 127.0.0.1:");
  const std::uint16_t metrics = server.port_after("metrics on http://127.0.0.1:");
  ASSERT_NE(port, 0);
  ASSERT_NE(metrics, 0);
  httplib::Client http("127.0.0.1", metrics);
  ASSERT_TRUE(eventually([&] { auto r = http.Get("/ready"); return r && r->status == 200; }, 15s));
  RawClient player;
  ASSERT_TRUE(player.join_service(port, "1.0", "pat"));
  ASSERT_TRUE(player.enter_room(15));

  server.signal(SIGTERM);
  EXPECT_TRUE(eventually([&] { auto r = http.Get("/ready"); return r && r->status == 503; }, 10s));
  EXPECT_FALSE(server.exits_within(500ms)) << "a match in play ends before the process does";
  player.disconnect();
  EXPECT_TRUE(server.exits_within(15s));  // once the goodbye (or, under load, the time-out) is in
}

}  // namespace
}  // namespace bb::test

// The room directory against what it cannot trust: entries forged by anyone who can write to
// Redis, a Redis server that answers badly, hugely, slowly or never, and a directory that wants a
// password. Whatever comes, no player is sent where the protocol or the address cannot take
// them, the process stays within its bounds, and it stops when told.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"
#include "service/server.hpp"
#include "tests/service/fleet_fixture.hpp"
#include "tests/support/fake_redis.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/net/raw_client.hpp"
#include "tests/support/net/silent_udp_port.hpp"
#include "tests/support/redis_process.hpp"
#include "tests/support/tcp_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb::test {
namespace {

std::string entry(const std::string& id, const std::string& address, int rooms, const std::string& open_rooms) {
  return "{\"id\":\"" + id + "\",\"address\":\"" + address + "\",\"protocol\":\"" +
         std::to_string(net::protocol_version) + "\",\"players\":9,\"rooms\":" + std::to_string(rooms) +
         ",\"max_rooms\":1000000,\"draining\":false,\"open_rooms\":[" + open_rooms + "]}";
}

std::string room(const std::string& name, int players = 9) {
  return "{\"name\":\"" + name + "\",\"version\":\"1.0\",\"players\":" + std::to_string(players) + ",\"max\":15}";
}

// The value of one line of the Prometheus text ("name{labels}"), or -1.
long long metric(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + " ");  // a sample line, not its "# HELP"
  if (at == std::string::npos) return -1;
  return std::atoll(text.c_str() + at + name.size() + 2);
}

// What a random join of a new player at `port` is answered with.
std::optional<net::Event> random_join(std::uint16_t port) {
  RawClient player;
  if (!player.join_service(port, "1.0", "pat")) return std::nullopt;
  player.send(net::JoinRandomRoom{});
  return player.wait_event([](const net::Event& e) {
    return std::holds_alternative<net::Redirect>(e) || std::holds_alternative<net::JoinFailed>(e) ||
           std::holds_alternative<net::RoomJoined>(e);
  });
}

TEST(DirectoryEntries, ForgedEntriesSendNobodyAnywhere) {
  RedisProcess redis;
  ASSERT_TRUE(redis.running());
  // A real service (of no region) where the forged entries point when their address must answer,
  // so that only the checks of the entries themselves stand in the way.
  LoopbackService other;
  const std::string real = other.address();
  SilentUdpPort dead;
  service::ServiceConfig config;
  config.region = "test";
  config.directory = redis.url();
  config.metrics_port = 0;
  LoopbackService here(config);

  std::string huge;  // 200,000 open rooms, about 14 MB
  for (int i = 0; i < 200000; ++i) huge += (i ? "," : "") + room("r" + std::to_string(i));
  // Ids that sort before any real one, so that each would win a tie for opening a room.
  std::vector<std::unique_ptr<ForgedEntry>> forged;
  auto forge = [&](const std::string& id, std::string value, bool expires = true) {
    forged.push_back(std::make_unique<ForgedEntry>(redis, "bb:test:proc:" + id, std::move(value), expires));
  };
  forge("--no-rooms-dead", entry("--no-rooms-dead", dead.address(), 0, ""));
  forge("--full-dead", entry("--full-dead", dead.address(), 1, room("ghost")));
  forge("--short", entry("--short", "ab", 1, room("short")));
  forge("--long-name", entry("--long-name", real, 1, room(std::string(100, 'n'))));
  forge("--huge", entry("--huge", real, 200000, huge));
  forge("--forever", entry("--forever", real, 1, room("forever")), false);
  forge("--wrong-key", entry("--someone-else", real, 1, room("wrong-key")));

  const std::uint16_t http = here.metrics_port();
  std::string text;
  auto seen_all = [&] {
    const auto m = http_get(http, "/metrics");
    text = m ? m->body : "";
    return metric(text, "boxbots_directory_entries_left_out_total{reason=\"refused\"}") >= 4 &&
           metric(text, "boxbots_directory_entries_left_out_total{reason=\"stale\"}") >= 1 &&
           metric(text, "boxbots_directory_unanswered_checks_total") >= 2;
  };
  ASSERT_TRUE(wait_until(seen_all, 15s)) << text;
  EXPECT_TRUE(here.ready());
  const auto answer = random_join(here.port());
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<net::JoinFailed>(*answer)) << "placed here, nowhere else";

  // And a sound entry at the same real address is used: the forged ones were read, and refused.
  forge("--sound", entry("--sound", real, 1, room("sound")));
  EXPECT_TRUE(wait_until(
      [&] {
        const auto a = random_join(here.port());
        const auto* r = a ? std::get_if<net::Redirect>(&*a) : nullptr;
        return r != nullptr && r->address == real && r->room == "sound";
      },
      15s));
}

service::DirectoryConfig fake_config(const FakeRedis& redis) {
  service::DirectoryConfig c;
  c.address = *service::parse_redis_url(redis.url(), nullptr);
  c.region = "test";
  c.heartbeat = 200ms;
  c.io_timeout = 200ms;
  return c;
}

TEST(DirectoryRedis, AMisbehavingRedisCostsBoundedWorkAndNeverHoldsTheStop) {
  using Answer = FakeRedis::Answer;
  const std::string key = "bb:test:proc:x";
  struct Case {
    const char* what;
    std::function<Answer(const std::vector<std::string>&)> scan;            // the answer to SCAN
    std::function<Answer(const std::vector<std::string>&)> read = nullptr;  // to GETRANGE and PTTL
  };
  const Case cases[] = {
      {"a cursor that never comes back to 0",
       [](auto&) {
         return Answer{FakeRedis::array({FakeRedis::bulk("1"), FakeRedis::array({})})};
       }},
      {"a cursor that is not a number",
       [](auto&) {
         return Answer{FakeRedis::array({FakeRedis::bulk("x1"), FakeRedis::array({})})};
       }},
      {"a list of two thousand million keys", [](auto&) { return Answer{"*2\r\n$1\r\n0\r\n*2000000000\r\n"}; }},
      {"a key list of 4 MB",
       [](auto&) {
         return Answer{
             FakeRedis::array({FakeRedis::bulk("0"), FakeRedis::array({FakeRedis::bulk(std::string(4 << 20, 'k'))})})};
       }},
      {"an entry of 14 MB",
       [&](auto&) {
         return Answer{FakeRedis::array({FakeRedis::bulk("0"), FakeRedis::array({FakeRedis::bulk(key)})})};
       },
       [](const std::vector<std::string>& c) {
         return c[0] == "PTTL" ? Answer{":4500\r\n"} : Answer{FakeRedis::bulk(std::string(14 << 20, '{'))};
       }},
      {"no answer at all",
       [](auto&) {
         return Answer{"", true};
       }},
      {"a byte every 100 ms",
       [](auto&) {
         return Answer{FakeRedis::array({FakeRedis::bulk("0"), FakeRedis::array({})}), false, true};
       }},
      {"not the Redis protocol", [](auto&) { return Answer{"hello there\r\n"}; }},
  };
  for (const Case& c : cases) {
    FakeRedis fake([&](const std::vector<std::string>& command) {
      if (command[0] == "SCAN") return c.scan(command);
      if ((command[0] == "GETRANGE" || command[0] == "PTTL") && c.read) return c.read(command);
      return Answer{"+OK\r\n"};
    });
    service::RoomDirectory directory(fake_config(fake));
    service::FleetProcess self;
    self.id = "self";
    self.address = "127.0.0.1:1";
    self.protocol = "4";
    self.max_rooms = 1;
    directory.publish(self);
    directory.start();
    ASSERT_TRUE(wait_until([&] { return directory.errors() >= 2; }, 10s)) << c.what;
    EXPECT_FALSE(directory.healthy()) << c.what;
    EXPECT_TRUE(directory.view().processes.empty()) << c.what;
    // Each refresh gives up within its bounds: a few hundred SCANs at most, not thousands a second.
    const std::size_t scans_before = fake.count("SCAN");
    std::this_thread::sleep_for(1s);
    EXPECT_LT(fake.count("SCAN") - scans_before, 2000u) << c.what;
    const auto asked = std::chrono::steady_clock::now();
    directory.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << c.what << ": the stop waited on Redis";
  }
}

TEST(DirectoryRedis, StopSignalsEndTheProcessWhateverRedisDoes) {
  // SCAN's cursor never ends, and the last exchange (removing the entry) is never answered.
  FakeRedis fake([](const std::vector<std::string>& command) {
    if (command[0] == "SCAN") return FakeRedis::Answer{FakeRedis::array({FakeRedis::bulk("7"), FakeRedis::array({})})};
    if (command[0] == "DEL") return FakeRedis::Answer{"", true};
    return FakeRedis::Answer{"+OK\r\n"};
  });
  for (const std::vector<int>& signals : {std::vector<int>{SIGINT}, {SIGTERM, SIGTERM}, {SIGTERM, SIGINT}}) {
    BoxbotsServer server({"--port", "0", "--bind", "127.0.0.1", "--region", "test", "--directory", fake.url()});
    const std::uint16_t port = server.port_after("listening on 127.0.0.1:");
    ASSERT_NE(port, 0);
    RawClient player;  // a player in a match: the first SIGTERM drains rather than stops
    ASSERT_TRUE(player.join_service(port, "1.0", "pat"));
    ASSERT_TRUE(wait_until([&] { return fake.count("SCAN") > 0; }, 10s));
    for (int s : signals) {
      server.signal(s);
      std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(server.exits_within(5s)) << signals.size() << " signals, the last " << signals.back();
  }
}

TEST(DirectoryAuth, APasswordFromTheUrlAFileOrTheEnvironment) {
  const std::string password = "s3cret-Pa55";
  RedisProcess redis(0, password);
  ASSERT_TRUE(redis.running());
  Observer observer(redis.url());
  const std::string plain = redis.url_without_password();
  struct Case {
    const char* what;
    std::string url;
    std::string password;  // from a file or the environment
    bool ready;
  };
  const Case cases[] = {
      {"in the URL", redis.url(), "", true},
      {"with the default user", "redis://default:" + password + "@127.0.0.1:" + std::to_string(redis.port()), "", true},
      {"given apart", plain, password, true},
      {"a wrong one", plain, "not-it-at-all", false},
      {"none", plain, "", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    service::ServiceConfig config;
    config.region = "test";
    config.directory = c.url;
    config.directory_password = c.password;
    LoopbackService server(config);
    const std::string address = server.address();
    if (c.ready) {
      EXPECT_TRUE(wait_until([&] { return server.ready() && observer.has_address(address); }, 10s)) << c.what;
    } else {
      EXPECT_TRUE(wait_until([&] { return log.contains_substring("room directory"); }, 10s)) << c.what;
      EXPECT_FALSE(server.ready()) << c.what;
      EXPECT_FALSE(observer.has_address(address)) << c.what;
    }
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("not-it-at-all"), std::string::npos) << line.text;
    }
  }
  // The server's own command line: a file, then the environment.
  TempDir dir;
  const std::string file = (dir.path() / "password").string();
  std::ofstream(file) << password << "\n";
  const std::vector<std::vector<std::string>> ways = {
      {"--directory-password-file", file},
      {},
  };
  for (const auto& way : ways) {
    std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1", "--region", "test", "--directory", plain};
    args.insert(args.end(), way.begin(), way.end());
    BoxbotsServer server(args, {"BOXBOTS_REDIS_PASSWORD=" + std::string(way.empty() ? password : "ignored")});
    const std::uint16_t port = server.port_after("listening on 127.0.0.1:");
    ASSERT_NE(port, 0);
    EXPECT_TRUE(wait_until([&] { return observer.has_address("127.0.0.1:" + std::to_string(port)); }, 10s))
        << (way.empty() ? "from the environment" : "from a file");
    EXPECT_EQ(server.log().find(password), std::string::npos);
  }
}

}  // namespace
}  // namespace bb::test

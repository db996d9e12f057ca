// Game clients in a region fleet: three service processes share a room directory, every client
// connects to the same one, and random joins are spread over the fleet by redirects that the
// client follows by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "platform/net/protocol/limits.hpp"
#include "service/fleet/room_directory.hpp"
#include "service/server.hpp"
#include "tests/support/net/net_fixture.hpp"
#include "tests/support/net/silent_udp_port.hpp"
#include "tests/support/redis_process.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {
namespace {

struct FleetClientTest : ::testing::Test {
  NetAssets assets;
  RedisProcess redis;
  std::vector<std::unique_ptr<LoopbackService>> fleet;

  virtual int processes() const { return 3; }

  void SetUp() override {
    ASSERT_TRUE(redis.running()) << "redis-server did not start (scripts/deps installs it)";
    for (int i = 0; i < processes(); ++i) {
      service::ServiceConfig c;
      c.region = "test";
      c.directory = redis.url();
      fleet.push_back(std::make_unique<LoopbackService>(c));
    }
    // Placement is only as good as the directory: wait until each process has heard of all.
    ASSERT_TRUE(wait_until(
        [&] {
          return std::all_of(fleet.begin(), fleet.end(), [](auto& s) { return s->ready(); }) &&
                 directory_size() == fleet.size();
        },
        10s, "every process ready and in the directory"));
    std::this_thread::sleep_for(1200ms);  // one more heartbeat: every process has read the others
  }

  std::size_t directory_size() {
    service::DirectoryConfig c;
    c.address = *service::parse_redis_url(redis.url(), nullptr);
    c.region = "test";
    service::RoomDirectory observer(c);
    observer.start();
    wait_until([&] { return observer.rounds() > 0; }, 2s, "a round of the directory");
    return observer.view().processes.size();
  }
  std::string address(std::size_t i) const { return "127.0.0.1:" + std::to_string(fleet[i]->port()); }

  // A game client in the lobby of process `at`.
  std::unique_ptr<ClientThread> player(const std::string& nickname, std::size_t at = 0) {
    auto d = std::make_unique<ClientThread>(assets.str());
    d->run([&](Device& dev) {
      dev.client.set_nickname(nickname);
      dev.client.set_property("score", 7);
    });
    EXPECT_TRUE(d->enter_lobby(address(at)));
    return d;
  }
};

// A region of two processes, the players' one address naming both.
struct TwoProcessFleetTest : FleetClientTest {
  int processes() const override { return 2; }
};

TEST_F(TwoProcessFleetTest, FifteenStartingTogetherMeetInOneRoom) {
  std::vector<std::unique_ptr<ClientThread>> players;
  for (std::size_t i = 0; i < 15; ++i) players.push_back(player("p" + std::to_string(i), i % 2));
  // Everyone presses Play at once, as after a match that ended for all.
  std::vector<std::thread> pressing;
  std::vector<char> entered(players.size(), 0);
  for (std::size_t i = 0; i < players.size(); ++i)
    pressing.emplace_back([&, i] { entered[i] = players[i]->enter_room(15); });
  for (auto& t : pressing) t.join();
  std::map<std::string, std::size_t> rooms;
  for (std::size_t i = 0; i < players.size(); ++i) {
    ASSERT_TRUE(entered[i]) << "player " << i;
    ++rooms[players[i]->run([](Device& d) { return d.client.room()->name; })];
  }
  EXPECT_EQ(rooms.size(), 1u) << "as on one process: one room of fifteen, not one per process";
}

TEST_F(FleetClientTest, RoomsFillAcrossTheFleetAndNeverOverflow) {
  std::vector<std::unique_ptr<ClientThread>> players;
  std::vector<std::int32_t> views;
  for (int i = 0; i < 20; ++i) {
    players.push_back(player("p" + std::to_string(i)));
    ASSERT_TRUE(players.back()->enter_room(15)) << "player " << i;
    views.push_back(players.back()->run([](Device& d) {
      return d.client.instantiate("Bot", {0, 0, 0}, identity_rotation())->get_component<NetworkView>()->view_id();
    }));
    // Let the directory hear of the full room, then of the new one, before the next player asks:
    // placement goes by what the whole region reads there.
    if (i == 14 || i == 15) std::this_thread::sleep_for(2500ms);
  }
  std::map<std::string, std::size_t> rooms;
  for (auto& p : players) ++rooms[p->run([](Device& d) { return d.client.room()->name; })];
  for (auto& [name, count] : rooms) EXPECT_LE(count, 15u) << name;
  EXPECT_EQ(rooms.size(), 2u) << "fifteen, then the rest in one more room";
  // The two rooms are on two processes (players who moved on are gone from the process they
  // came from once their goodbyes have arrived).
  auto players_by_process = [&] {
    std::vector<std::size_t> n;
    for (auto& s : fleet) n.push_back(s->stats().players);
    std::sort(n.begin(), n.end());
    return n;
  };
  EXPECT_TRUE(wait_until(
      [&] {
        return players_by_process() == std::vector<std::size_t>{0, 5, 15};
      },
      10s))
      << fleet[0]->stats().players << " " << fleet[1]->stats().players << " " << fleet[2]->stats().players;

  // Everyone sees every member of their own room with the properties kept through the move,
  // and every member's object.
  std::vector<std::string> room_of;
  for (auto& p : players) room_of.push_back(p->run([](Device& d) { return d.client.room()->name; }));
  for (std::size_t i = 0; i < players.size(); ++i) {
    const std::size_t members = rooms[room_of[i]];
    EXPECT_TRUE(players[i]->wait_until([&](Device& d) {
      std::size_t with_score = 0;
      for (const auto& pl : d.client.players())
        if (pl.properties.count("score") && pl.properties.at("score") == 7) ++with_score;
      if (d.client.players().size() != members || with_score != members) return false;
      for (std::size_t j = 0; j < players.size(); ++j)
        if (room_of[j] == room_of[i] && d.client.find_view(views[j]) == nullptr) return false;
      return true;
    })) << "player "
        << i << " in " << room_of[i];
  }
}

TEST_F(FleetClientTest, NobodyIsSentWhereNothingAnswers) {
  // An entry kept fresh in the directory, with a fuller open room than any, at an address where a
  // socket reads nothing and answers nothing (so no other test's service can listen there): a
  // process that died a moment ago, or anyone who can write to the directory.
  SilentUdpPort silent;
  ASSERT_NE(silent.port(), 0);
  ForgedEntry ghost(redis, "bb:test:proc:dead",
                    "{\"id\":\"dead\",\"address\":\"127.0.0.1:" + std::to_string(silent.port()) + "\",\"protocol\":\"" +
                        std::to_string(net::protocol_version) +
                        "\",\"players\":9,\"rooms\":1,\"max_rooms\":10,\"draining\":false,"
                        "\"open_rooms\":[{\"name\":\"ghost-room\",\"version\":\"1.0\",\"players\":9,\"max\":15}]}");
  ASSERT_TRUE(wait_until([&] { return directory_size() == 4; }, 10s, "four processes in the directory"));
  std::this_thread::sleep_for(1200ms);  // one more heartbeat: every process has read it

  LogCapture log;
  auto p = player("lost");
  ASSERT_TRUE(p->enter_room(15));
  p->run([&](Device& d) {
    EXPECT_TRUE(d.client.in_room());
    EXPECT_NE(d.client.room()->name, "ghost-room");
    EXPECT_EQ(d.log.count("joined_lobby"), 1u);
    EXPECT_FALSE(d.log.has("disconnected:ConnectionLost"));
  });
  EXPECT_FALSE(log.contains_substring("moving to 127.0.0.1:" + std::to_string(silent.port())))
      << "sent to an address that never answered";
}

}  // namespace
}  // namespace bb::test

// Game clients in a region fleet: three service processes share a room directory, every client
// connects to the same one, and random joins are spread over the fleet by redirects that the
// client follows by itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "platform/net/protocol/limits.hpp"
#include "service/fleet/room_directory.hpp"
#include "service/server.hpp"
#include "tests/platform/net/net_fixture.hpp"
#include "tests/support/redis_process.hpp"

namespace bb::test {
namespace {

// A bound UDP socket on loopback that reads nothing and answers nothing.
class SilentUdpPort {
 public:
  SilentUdpPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~SilentUdpPort() { ::close(fd_); }
  SilentUdpPort(const SilentUdpPort&) = delete;
  SilentUdpPort& operator=(const SilentUdpPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

struct FleetClientTest : ::testing::Test {
  NetAssets assets;
  RedisProcess redis;
  std::vector<std::unique_ptr<service::Server>> fleet;

  void SetUp() override {
    ASSERT_TRUE(redis.running()) << "redis-server did not start (scripts/deps installs it)";
    for (int i = 0; i < 3; ++i) {
      service::ServiceConfig c;
      c.region = "test";
      c.directory = redis.url();
      fleet.push_back(std::make_unique<service::Server>(c));
      ASSERT_TRUE(fleet.back()->start(0, "127.0.0.1")) << fleet.back()->error();
    }
    // Placement is only as good as the directory: wait until each process has heard of all.
    ASSERT_TRUE(wait_for([&] {
      return std::all_of(fleet.begin(), fleet.end(), [](auto& s) { return s->ready(); }) && directory_size() == 3;
    }));
    std::this_thread::sleep_for(1200ms);  // one more heartbeat: every process has read the others
  }

  static bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return pred();
  }
  std::size_t directory_size() {
    service::DirectoryConfig c;
    c.address = *service::parse_redis_url(redis.url(), nullptr);
    c.region = "test";
    service::RoomDirectory observer(c);
    observer.start();
    wait_for([&] { return observer.rounds() > 0; }, 2s);
    return observer.view().processes.size();
  }
  std::string address(std::size_t i) const { return "127.0.0.1:" + std::to_string(fleet[i]->port()); }

  std::unique_ptr<ClientThread> player(const std::string& nickname, NetworkClientOptions options = {}) {
    auto d = std::make_unique<ClientThread>(assets.str(), std::move(options));
    d->run([&](Device& dev) {
      dev.client.set_nickname(nickname);
      dev.client.set_property("score", 7);
    });
    EXPECT_TRUE(d->enter_lobby(address(0)));
    return d;
  }
};

TEST_F(FleetClientTest, RoomsFillAcrossTheFleetAndNeverOverflow) {
  std::vector<std::unique_ptr<ClientThread>> players;
  std::vector<std::int32_t> views;
  for (int i = 0; i < 20; ++i) {
    players.push_back(player("p" + std::to_string(i)));
    ASSERT_TRUE(players.back()->enter_room(15)) << "player " << i;
    views.push_back(players.back()->get([](Device& d) {
      return d.client.instantiate("Bot", {0, 0, 0}, identity_rotation())->get_component<NetworkView>()->view_id();
    }));
    // Let the directory hear of a new room before the next player asks.
    if (i == 15) std::this_thread::sleep_for(1500ms);
  }
  std::map<std::string, std::size_t> rooms;
  for (auto& p : players) ++rooms[p->get([](Device& d) { return d.client.room()->name; })];
  for (auto& [name, count] : rooms) EXPECT_LE(count, 15u) << name;
  EXPECT_EQ(rooms.size(), 2u) << "fifteen, then the rest in one more room";
  // The second room is on another process than the one everyone connected to (players who moved
  // on are gone from the first once their goodbyes have arrived).
  EXPECT_TRUE(wait_for([&] {
    return fleet[0]->stats().players == 15 && fleet[1]->stats().players + fleet[2]->stats().players == 5;
  })) << fleet[0]->stats().players << " " << fleet[1]->stats().players << " " << fleet[2]->stats().players;

  // Everyone sees every member of their own room with the properties kept through the move,
  // and every member's object.
  std::vector<std::string> room_of;
  for (auto& p : players) room_of.push_back(p->get([](Device& d) { return d.client.room()->name; }));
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
    })) << "player " << i << " in " << room_of[i];
  }
}

TEST_F(FleetClientTest, RedirectToADeadEntryFallsBackHome) {
  // A process that died a moment ago: its entry, with an open room, outlives it until expiry.
  service::DirectoryConfig c;
  c.address = *service::parse_redis_url(redis.url(), nullptr);
  c.region = "test";
  c.expiry = std::chrono::seconds(30);
  service::RoomDirectory ghost(c);
  service::FleetProcess dead;
  dead.id = "dead";
  // A UDP port held by a socket that never answers: nothing else can listen there while this
  // test runs (a port merely free now could be taken by another test's service).
  SilentUdpPort silent;
  ASSERT_NE(silent.port(), 0);
  dead.address = "127.0.0.1:" + std::to_string(silent.port());
  dead.protocol = std::to_string(net::protocol_version);
  dead.rooms = 1;
  dead.max_rooms = 10;
  dead.open_rooms = {{"ghost-room", "1.0", 9, 15}};
  ghost.publish(dead);
  ghost.start();
  ASSERT_TRUE(wait_for([&] { return directory_size() == 4; }));
  std::this_thread::sleep_for(1200ms);

  NetworkClientOptions options;
  options.connect_timeout_ms = 1000;
  auto p = player("lost", options);
  ASSERT_TRUE(p->enter_room(15));
  p->run([&](Device& d) {
    EXPECT_TRUE(d.client.in_room());
    EXPECT_EQ(d.log.count("joined_lobby"), 1u) << "the move is invisible to the game";
    EXPECT_FALSE(d.log.has("disconnected:ConnectionLost"));
  });
  EXPECT_TRUE(wait_for([&] { return fleet[0]->stats().players == 1; }));
}

}  // namespace
}  // namespace bb::test

// The service trusts no client: forged, malformed and flooding traffic from a real client has no
// effect, is passed on to nobody, is counted by reason, and the others keep playing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;
using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const Operation& op) {
  Bytes b;
  EXPECT_TRUE(encode(op, b));
  return b;
}

// A room of three: the master (actor 1) owns `robot`, the forger (actor 2) owns `own`, and the
// observer (actor 3) watches what gets through.
class ForgedTest : public ServiceTest {
 protected:
  void SetUp() override {
    service::ServiceConfig config;
    config.max_objects = 3;
    start_service(config);
    master = player("master");
    forger = player("forger");
    observer = player("observer");
    for (auto* p : {master.get(), forger.get(), observer.get()}) ASSERT_TRUE(p->enter_room());
    master->send(robot);
    forger->send(own);
    forger->send(object(2, 2, "Jet"));
    forger->send(Destroy{make_view_id(2, 2)});
    ASSERT_TRUE(observer->wait_for<Destroyed>());
    observer->take_events();
  }

  // Everything the forger sent before it has been handled once the observer hears this call.
  void barrier(const std::string& name) {
    forger->send(Rpc{own.view_id, name, {}});
    ASSERT_TRUE(observer->wait_for<RpcEvent>(2s, [&](const auto& e) { return e.call.method == name; })) << name;
  }

  const Instantiate robot = object(1, 1, "Player");
  const Instantiate own = object(2, 1, "Player");
  std::unique_ptr<RawClient> master, forger, observer;
};

TEST_F(ForgedTest, ForgedOperationsTakeNoEffectAreNotRelayedAndAreCountedByReason) {
  struct Case {
    const char* what;
    std::function<void(RawClient&)> send;
    Fault reason;
  };
  const Bytes oversized(max_operation_packet + 1, 0);
  const std::vector<Case> cases = {
      {"destroy another player's object", [&](RawClient& c) { c.send(Destroy{robot.view_id}); }, Fault::not_owner},
      {"stream another player's object",
       [&](RawClient& c) {
         c.send(State{{{robot.view_id, {6, 6}}}});
       },
       Fault::not_owner},
      {"remote call naming no object",
       [&](RawClient& c) {
         c.send(Rpc{make_view_id(1, 99), "addkill", {}});
       },
       Fault::unknown_view},
      {"reuse a destroyed view id", [&](RawClient& c) { c.send(object(2, 2, "Jet")); }, Fault::view_id_reused},
      {"create in another actor's range (spoofed owner)", [&](RawClient& c) { c.send(object(1, 50, "Player")); },
       Fault::view_id_not_yours},
      {"hand the master role over as non-master", [&](RawClient& c) { c.send(SetMaster{2}); }, Fault::not_master},
      {"close a connection as non-master", [&](RawClient& c) { c.send(CloseConnection{1}); }, Fault::not_master},
      {"load a scene as non-master", [&](RawClient& c) { c.send(LoadScene{"room_name"}); }, Fault::not_master},
      {"oversized packet", [&](RawClient& c) { c.send_raw(reliable_channel, oversized); }, Fault::oversized},
      {"truncated message",
       [&](RawClient& c) {
         Bytes b = encoded(Rpc{robot.view_id, "addkill", {}});
         b.pop_back();
         c.send_raw(reliable_channel, b);
       },
       Fault::malformed},
      {"field out of range",
       [&](RawClient& c) {
         c.send_raw(reliable_channel, {std::uint8_t(MessageId::leave_room), 1, 7});
       },
       Fault::out_of_range},
      {"state on the reliable channel",
       [&](RawClient& c) {
         c.send_raw(reliable_channel, encoded(State{{{own.view_id, {1}}}}));
       },
       Fault::wrong_channel},
      {"a second hello",
       [&](RawClient& c) {
         c.send(Hello{protocol_version, "1.0", "again"});
       },
       Fault::hello_expected},
      {"event sent as an operation",
       [&](RawClient& c) {
         c.send_raw(reliable_channel, {std::uint8_t(MessageId::destroyed), 0});
       },
       Fault::unknown_message},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto before = server_->stats().dropped_for(c.reason);
    c.send(*forger);
    barrier("barrier" + std::to_string(n++));
    EXPECT_TRUE(stats_reach([&](const auto& s) { return s.dropped_for(c.reason) == before + 1; })) << c.what;
    observer->pump(10ms);
    for (const auto& e : observer->take_events())
      ADD_FAILURE() << c.what << ": the observer got event " << name_of(id_of(e));
  }

  // Nothing took effect: the master still owns a live robot, the forger is still master-less and
  // connected, the room still has three players.
  master->send(Rpc{robot.view_id, "addkill", {}});
  ASSERT_TRUE(observer->wait_for<RpcEvent>(2s, [&](const auto& e) { return e.sender == 1; }));
  master->send(State{{{robot.view_id, {1}}}});
  auto state = observer->wait_for<StateEvent>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->entries, (std::vector<StateEntry>{{robot.view_id, {1}}}));
  EXPECT_TRUE(forger->connected());
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.players == 3 && s.rooms == 1; }));
}

TEST_F(ForgedTest, OnlyTheOwnersEntriesOfAMixedStateUpdateAreRelayed) {
  forger->send(State{{{robot.view_id, {9}}, {own.view_id, {1, 2}}, {make_view_id(2, 77), {3}}}});
  auto state = observer->wait_for<StateEvent>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->entries, (std::vector<StateEntry>{{own.view_id, {1, 2}}}));
  EXPECT_TRUE(stats_reach(
      [](const auto& s) { return s.dropped_for(Fault::not_owner) == 1 && s.dropped_for(Fault::unknown_view) == 1; }));
}

TEST_F(ForgedTest, ObjectCapStopsCreationBeyondIt) {
  // The forger owns one live object and has used index 2; the cap is three.
  forger->send(object(2, 3, "Gun"));
  forger->send(object(2, 4, "Gun"));
  forger->send(object(2, 5, "Gun"));
  barrier("after-cap");
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::object_cap) == 1; }));
  int created = 0;
  for (const auto& e : observer->take_events()) created += std::holds_alternative<Instantiated>(e);
  EXPECT_EQ(created, 2);
}

TEST_F(ForgedTest, AFloodAboveTheRateCapIsCutAndTheFlooderDisconnected) {
  Bytes flood;
  for (int i = 0; i < 700; ++i) encode(Operation{Rpc{own.view_id, "spam", {}}}, flood);
  ASSERT_LE(flood.size(), max_operation_packet);  // one packet, above the burst of 600
  forger->send_raw(reliable_channel, flood);
  auto told = forger->wait_for<Disconnect>(3s);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->cause, DisconnectCause::bad_messages);
  EXPECT_TRUE(forger->wait_disconnected());
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::rate_limited) > 0; }));

  // At most one burst got through; the others keep playing, and the flooder's objects are gone.
  int relayed = 0;
  observer->pump(50ms);
  for (const auto& e : observer->take_events()) relayed += std::holds_alternative<RpcEvent>(e);
  EXPECT_LE(relayed, 600);
  master->send(Rpc{robot.view_id, "addkill", {}});
  EXPECT_TRUE(observer->wait_for<RpcEvent>(2s, [](const auto& e) { return e.sender == 1; }));
  auto joined = player("late")->enter_room();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->players.size(), 3U);
}

TEST_F(ForgedTest, MalformedDatagramFloodLeavesTheServiceServing) {
  // Garbage over ENet from a connected client, on both channels...
  std::mt19937 random(7);
  for (int i = 0; i < 300 && forger->connected(); ++i) {
    Bytes junk(1 + random() % 200);
    for (auto& b : junk) b = std::uint8_t(random());
    forger->send_raw(std::uint8_t(random() % 2), junk, random() % 2 == 0);
  }
  // ...and raw UDP datagrams that are not ENet at all (their checksums fail).
  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(udp, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server_->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 500; ++i) {
    Bytes junk(1 + random() % 1400);
    for (auto& b : junk) b = std::uint8_t(random());
    ::sendto(udp, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  ::close(udp);

  EXPECT_TRUE(forger->wait_disconnected());
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.disconnected_for_faults == 1; }));
  master->send(Rpc{robot.view_id, "addkill", {}});
  EXPECT_TRUE(observer->wait_for<RpcEvent>(2s, [](const auto& e) { return e.sender == 1; }));
  EXPECT_TRUE(player("newcomer")->enter_room());
}

}  // namespace
}  // namespace bb::test

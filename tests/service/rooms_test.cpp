// Rooms as players see them: matchmaking, late joiners, relaying in order, the master role.

#include "platform/core/log.hpp"
#include "tests/service/service_fixture.hpp"

namespace bb::test {
namespace {

using namespace net;

TEST_F(ServiceTest, RandomJoinFillsARoomThenANewOneOpens) {
  LogCapture log;
  auto a = player("a");
  auto b = player("b");
  auto c = player("c");

  a->send(JoinRandomRoom{});
  auto failed = a->wait_for<JoinFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->cause, JoinFailCause::no_match_found);
  a->send(CreateRoom{"", 2, true, true});
  auto a_in = a->wait_for<RoomJoined>();
  ASSERT_TRUE(a_in);
  EXPECT_EQ(a_in->actor, 1);
  EXPECT_EQ(a_in->master_actor, 1);

  auto b_in = b->enter_room(2);
  ASSERT_TRUE(b_in);
  EXPECT_EQ(b_in->room_name, a_in->room_name);
  EXPECT_EQ(b_in->actor, 2);
  ASSERT_EQ(b_in->players.size(), 2U);
  EXPECT_EQ(b_in->players[0].nickname, "a");
  auto seen = a->wait_for<PlayerJoined>();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->player.nickname, "b");

  // The room is full: the third player gets a new room of its own.
  auto c_in = c->enter_room(2);
  ASSERT_TRUE(c_in);
  EXPECT_NE(c_in->room_name, a_in->room_name);
  EXPECT_EQ(c_in->actor, 1);
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.rooms == 2 && s.players == 3; }));
  EXPECT_TRUE(log.contains_substring("room opened: " + a_in->room_name));
  EXPECT_TRUE(log.contains_substring("player joined: b actor 2 room " + a_in->room_name));

  c->send(LeaveRoom{false});
  EXPECT_TRUE(c->wait_for<LeftRoom>());
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.rooms == 1; }));
  EXPECT_TRUE(log.contains_substring("room closed: " + c_in->room_name));
}

TEST_F(ServiceTest, RoomsAreOnlyFoundWhenOpenVisibleAndOfTheSameVersion) {
  auto host = player("host", "1.0");
  host->send(CreateRoom{"named", 15, true, true});
  ASSERT_TRUE(host->wait_for<RoomJoined>());
  auto hidden = player("hidden", "1.0");
  hidden->send(CreateRoom{"", 15, false, true});
  ASSERT_TRUE(hidden->wait_for<RoomJoined>());
  auto closed = player("closed", "1.0");
  closed->send(CreateRoom{"", 15, true, false});
  ASSERT_TRUE(closed->wait_for<RoomJoined>());

  auto other_version = player("old", "0.9");
  other_version->send(JoinRandomRoom{});
  auto failed = other_version->wait_for<JoinFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->cause, JoinFailCause::no_match_found);
  other_version->send(CreateRoom{"named", 15, true, true});
  failed = other_version->wait_for<JoinFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->cause, JoinFailCause::room_name_taken);

  auto same_version = player("new", "1.0");
  auto joined = same_version->enter_room();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->room_name, "named");
}

TEST_F(ServiceTest, LateJoinerGetsLiveObjectsInOrderAndEveryonesProperties) {
  auto a = player("a");
  ASSERT_TRUE(a->enter_room());
  a->send(SetPlayerProperty{{"score", 7}});
  const auto robot = object(1, 1, "Player");
  const auto part = object(1, 2, "Gun", {make_view_id(1, 1)});
  const auto gone = object(1, 3, "Jet", {make_view_id(1, 1)});
  const auto bot = object(1, 4, "AI01", {std::string("vobu321")});
  const auto sent = std::chrono::steady_clock::now();  // the service makes them after this
  for (const auto& o : {robot, part, gone, bot}) a->send(o);
  a->send(Destroy{gone.view_id});
  a->send(Ping{1});
  ASSERT_TRUE(a->wait_for<Pong>());  // everything above has been handled
  a->pump(300ms);

  auto b = player("b");
  auto joined = b->enter_room();
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->players.size(), 2U);
  EXPECT_EQ(joined->players[0], (PlayerInfo{1, "a", {{"score", 7}}}));
  for (const auto& expected : {robot, part, bot}) {
    auto got = b->wait_for<Instantiated>();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->owner, 1);
    EXPECT_EQ(got->object, expected);
    // How long it has existed, so that the late joiner counts its age from its real start.
    const auto since_sent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  sent);
    EXPECT_GE(got->age_ms, 300u);
    EXPECT_LE(got->age_ms, static_cast<std::uint32_t>(since_sent.count()));
  }
  b->pump(50ms);
  EXPECT_FALSE(b->wait_for<Instantiated>(0ms)) << "a destroyed object was sent to a late joiner";
  // Made while both are in the room: passed on new.
  a->send(object(1, 5, "Gun", {make_view_id(1, 1)}));
  const auto fresh = b->wait_for<Instantiated>();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->age_ms, 0u);

  // A property set now reaches everyone, the setter included.
  a->send(SetPlayerProperty{{"score", 8}});
  for (auto* c : {a.get(), b.get()}) {
    auto changed = c->wait_for<PropertyChanged>(2s, [](const auto& e) { return e.property.value == 8; });
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, (PropertyChanged{1, {"score", 8}}));
  }
}

TEST_F(ServiceTest, RemoteCallsAndStateReachTheOthersInOrderWithCreationAndDestruction) {
  auto a = player("a");
  auto b = player("b");
  auto c = player("c");
  for (auto* p : {a.get(), b.get(), c.get()}) ASSERT_TRUE(p->enter_room());
  const auto robot = object(1, 1, "Player");
  a->send(robot);
  b->send(Rpc{robot.view_id, "addkill", {}});
  b->send(Rpc{robot.view_id, "aiscore", {std::int32_t{5}, 0.5F, true, std::string("x")}});
  a->send(State{{{robot.view_id, {1, 2, 3}}, {robot.view_id, {4}}}});

  // c sees creation, then both calls with b as sender, in order.
  auto made = c->wait_for<Instantiated>();
  ASSERT_TRUE(made);
  auto first = c->wait_for<RpcEvent>();
  auto second = c->wait_for<RpcEvent>();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->sender, 2);
  EXPECT_EQ(first->call.method, "addkill");
  EXPECT_EQ(second->call, (Rpc{robot.view_id, "aiscore", {std::int32_t{5}, 0.5F, true, std::string("x")}}));
  // The owner hears calls made by others; the caller does not hear its own back.
  ASSERT_TRUE(a->wait_for<RpcEvent>());
  b->pump(50ms);
  EXPECT_FALSE(b->wait_for<RpcEvent>(0ms));

  // Both entries of one update arrive merged in one state event.
  for (auto* p : {b.get(), c.get()}) {
    auto state = p->wait_for<StateEvent>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->entries, (std::vector<StateEntry>{{robot.view_id, {1, 2, 3}}, {robot.view_id, {4}}}));
  }

  // A call after the destruction is not passed on; the destruction is.
  a->send(Destroy{robot.view_id});
  b->send(Rpc{robot.view_id, "addkill", {}});
  auto destroyed = c->wait_for<Destroyed>();
  ASSERT_TRUE(destroyed);
  EXPECT_EQ(destroyed->view_id, robot.view_id);
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::unknown_view) == 1; }));
  c->pump(30ms);
  EXPECT_FALSE(c->wait_for<RpcEvent>(0ms));
}

// Rounds of the room clock long enough for the tests' own steps: a round runs from half a period
// before a period start to half a period after.
constexpr int test_period_ms = 400;

// A service whose hold and rounds are far above the tests' own steps.
service::ServiceConfig with_long_rounds() {
  service::ServiceConfig config;
  config.state_hold_ms = 1000;
  config.state_period_ms = test_period_ms;
  return config;
}

// Pumps `p` until the room clock, read from a pong, is at a period start.
void wait_for_period_start(RawClient& p) {
  const auto sent = std::chrono::steady_clock::now();
  p.send(Ping{1});
  auto pong = p.wait_for<Pong>();
  ASSERT_TRUE(pong);
  const auto half_trip = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               sent) /
                         2;
  const auto room_now = std::int64_t(pong->room_time_ms) + half_trip.count();
  p.pump(std::chrono::milliseconds(test_period_ms - room_now % test_period_ms));
}

// Takes everything `p` was sent for a while.
void drain(RawClient& p) {
  p.pump(100ms);
  p.take_events();
}

// Puts `a` (actor 1) and `b` (actor 2) in a room with a robot each, then through a round in
// which both send `value` for it, so that the next round waits for both.
void enter_with_robots_that_sent_a_round(RawClient& a, RawClient& b, std::uint8_t value) {
  for (auto* p : {&a, &b}) ASSERT_TRUE(p->enter_room());
  a.send(object(1, 1, "Player"));
  b.send(object(2, 1, "Player"));
  ASSERT_TRUE(a.wait_for<Instantiated>());
  ASSERT_TRUE(b.wait_for<Instantiated>());
  wait_for_period_start(a);
  a.send(State{{{make_view_id(1, 1), {value}}}});
  b.send(State{{{make_view_id(2, 1), {value}}}});
  drain(a);
  drain(b);
}

TEST_F(ServiceTest, StateIsHeldUntilEveryMemberThatSentInTheRoundBeforeHasSentOrTheHoldRunsOut) {
  start_service(with_long_rounds());
  auto a = player("a");
  auto b = player("b");
  auto c = player("c");
  std::vector<RawClient*> all{a.get(), b.get(), c.get()};
  for (auto* p : all) ASSERT_TRUE(p->enter_room());
  for (std::int32_t actor = 1; actor <= 3; ++actor) all[std::size_t(actor - 1)]->send(object(actor, 1, "Player"));
  for (auto* p : all)
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(p->wait_for<Instantiated>());
  auto entry = [](std::int32_t actor, std::uint8_t value) { return StateEntry{make_view_id(actor, 1), {value}}; };
  auto round_of_sends = [&](std::uint8_t value) {
    wait_for_period_start(*c);
    for (std::int32_t actor = 1; actor <= 3; ++actor) {
      all[std::size_t(actor - 1)]->send(State{{entry(actor, value)}});
      if (actor < 3) c->pump(20ms);
    }
  };

  // In a room's first round nobody is waited for; in the next everyone who sent in it is.
  round_of_sends(1);
  for (auto* p : all) drain(*p);
  // Sent 20 ms apart: each receiver gets the other two merged, once the last member has sent,
  // long before the hold runs out.
  const auto start = std::chrono::steady_clock::now();
  round_of_sends(2);
  auto to_c = c->wait_for<StateEvent>();
  ASSERT_TRUE(to_c);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(test_period_ms) + 300ms);
  EXPECT_EQ(to_c->entries, (std::vector<StateEntry>{entry(1, 2), entry(2, 2)}));
  auto to_a = a->wait_for<StateEvent>();
  ASSERT_TRUE(to_a);
  EXPECT_EQ(to_a->entries, (std::vector<StateEntry>{entry(2, 2), entry(3, 2)}));

  // Only one member sends: the others get it when the hold runs out, not before.
  wait_for_period_start(*a);
  a->send(State{{entry(1, 3)}});
  b->pump(300ms);
  EXPECT_FALSE(b->wait_for<StateEvent>(0ms, [](const StateEvent& e) { return e.entries.front().bytes[0] == 3; }));
  auto late = b->wait_for<StateEvent>(2s, [](const StateEvent& e) { return e.entries.front().bytes[0] == 3; });
  ASSERT_TRUE(late);
  EXPECT_EQ(late->entries, (std::vector<StateEntry>{entry(1, 3)}));

  // Members that sent nothing in the round before (no robot, or one standing still) are not
  // waited for: the one that still sends is passed on at once.
  wait_for_period_start(*a);
  a->send(State{{entry(1, 4)}});
  auto prompt = b->wait_for<StateEvent>(200ms, [](const StateEvent& e) { return e.entries.front().bytes[0] == 4; });
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->entries, (std::vector<StateEntry>{entry(1, 4)}));
}

// A silent awaited member holds the room's state up to the hold and no longer: with a tick, in
// the last pass before the hold runs out (as the service's own histogram tells a host); with no
// tick the service wakes for it.
TEST_F(ServiceTest, StateIsHeldNoLongerThanTheHold) {
  struct Case {
    const char* name;
    int tick_ms;
    bool within_hold_by_histogram;
  };
  for (const Case& test : {Case{"a tick of over half the hold", 30, true}, Case{"no tick", 0, false}}) {
    SCOPED_TRACE(test.name);
    service::ServiceConfig config = with_long_rounds();
    config.state_hold_ms = 50;  // the histogram's last bound
    config.tick_ms = test.tick_ms;
    start_service(config);
    auto a = player("a");
    auto b = player("b");
    ASSERT_NO_FATAL_FAILURE(enter_with_robots_that_sent_a_round(*a, *b, 1));

    wait_for_period_start(*a);
    const auto sent = std::chrono::steady_clock::now();
    a->send(State{{{make_view_id(1, 1), {2}}}});
    auto lone = b->wait_for<StateEvent>(2s, [](const StateEvent& e) { return e.entries.front().bytes[0] == 2; });
    ASSERT_TRUE(lone);
    // A service that slept on past the hold would send it only when the transport next woke it.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(config.state_hold_ms) + 100ms)
        << "sent once the hold ran out";
    if (!test.within_hold_by_histogram) continue;
    // The lone state waited more than half the hold, and nothing waited longer than all of it.
    constexpr std::size_t up_to_hold = service::relay_hold_bucket_ms.size() - 1;
    EXPECT_TRUE(stats_reach([](const auto& s) { return s.relay_hold[up_to_hold] > 0; }));
    EXPECT_EQ(server_->stats().relay_hold.back(), 0u) << "held past the hold";
  }
}

TEST_F(ServiceTest, EventsForMembersWaitForTheRoomsHeldStateAndLeaveWithIt) {
  start_service(with_long_rounds());
  auto a = player("a");
  auto b = player("b");
  ASSERT_NO_FATAL_FAILURE(enter_with_robots_that_sent_a_round(*a, *b, 6));

  // a's state is held for b; a call a makes meanwhile waits with it, in its order.
  wait_for_period_start(*a);
  a->send(State{{{make_view_id(1, 1), {7}}}});
  a->pump(50ms);
  a->send(Rpc{make_view_id(2, 1), "addkill", {}});
  b->pump(100ms);
  EXPECT_FALSE(b->wait_for<RpcEvent>(0ms)) << "sent before the room's state";
  b->send(State{{{make_view_id(2, 1), {8}}}});  // the last member: the room's state goes out
  auto to_b = b->wait_for<StateEvent>(500ms);
  ASSERT_TRUE(to_b);
  EXPECT_EQ(to_b->entries, (std::vector<StateEntry>{{make_view_id(1, 1), {7}}}));
  ASSERT_TRUE(b->wait_for<RpcEvent>(500ms));

  // A member who leaves gets at once what was waiting for it.
  wait_for_period_start(*a);
  a->send(State{{{make_view_id(1, 1), {9}}}});
  a->pump(50ms);
  b->send(SetNickname{"bee"});
  b->pump(50ms);
  a->send(LeaveRoom{});
  EXPECT_TRUE(a->wait_for<NicknameChanged>(500ms));
  EXPECT_TRUE(a->wait_for<LeftRoom>(500ms));
}

TEST_F(ServiceTest, MasterRoleIsHandedOverOnlyByTheMasterAndPassesOnWhenItLeaves) {
  auto a = player("a");
  auto b = player("b");
  auto c = player("c");
  for (auto* p : {a.get(), b.get(), c.get()}) ASSERT_TRUE(p->enter_room());

  b->send(SetMaster{2});  // not the master: refused
  a->send(SetMaster{3});
  auto changed = b->wait_for<MasterChanged>();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->actor, 3) << "the non-master's request took effect";
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::not_master) == 1; }));

  // The master leaves: the next actor after it in actor order (wrapping round) takes over.
  c->send(LeaveRoom{true});
  ASSERT_TRUE(c->wait_for<LeftRoom>());
  auto left = a->wait_for<PlayerLeft>();
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (PlayerLeft{3, true}));
  changed = b->wait_for<MasterChanged>();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->actor, 1);

  // A late joiner is told who the master is.
  auto d = player("d");
  auto joined = d->enter_room();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->master_actor, 1);
  EXPECT_EQ(joined->actor, 4) << "actor numbers are not reused in a room";
}

TEST_F(ServiceTest, CloseConnectionWorksOnlyFromTheMasterAndRemovesThePlayersObjects) {
  LogCapture log;
  auto a = player("a");
  auto b = player("b");
  auto c = player("c");
  for (auto* p : {a.get(), b.get(), c.get()}) ASSERT_TRUE(p->enter_room());
  const auto robot = object(3, 1, "Player");
  const auto part = object(3, 2, "Gun", {robot.view_id});
  c->send(robot);
  c->send(part);
  ASSERT_TRUE(a->wait_for<Instantiated>());
  ASSERT_TRUE(a->wait_for<Instantiated>());

  b->send(CloseConnection{3});  // not the master
  EXPECT_TRUE(stats_reach([](const auto& s) { return s.dropped_for(Fault::not_master) == 1; }));
  c->send(Ping{9});
  ASSERT_TRUE(c->wait_for<Pong>()) << "a non-master closed a connection";

  a->send(CloseConnection{3});
  auto told = c->wait_for<Disconnect>();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->cause, DisconnectCause::closed_by_master);
  EXPECT_TRUE(c->wait_disconnected());
  for (auto* p : {a.get(), b.get()}) {
    auto d1 = p->wait_for<Destroyed>();
    auto d2 = p->wait_for<Destroyed>();
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->view_id, robot.view_id);
    EXPECT_EQ(d2->view_id, part.view_id);
    auto left = p->wait_for<PlayerLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 3);
  }
  EXPECT_TRUE(log.contains_substring("player left: c actor 3"));

  // A late joiner does not see the removed player's objects.
  auto d = player("d");
  ASSERT_TRUE(d->enter_room());
  d->pump(50ms);
  EXPECT_FALSE(d->wait_for<Instantiated>(0ms));
}

TEST_F(ServiceTest, DroppedPlayersObjectsAreRemovedForEveryone) {
  auto a = player("a");
  auto b = player("b");
  ASSERT_TRUE(a->enter_room());
  ASSERT_TRUE(b->enter_room());
  b->send(object(2, 1, "Player"));
  ASSERT_TRUE(a->wait_for<Instantiated>());
  b.reset();  // gone at once, without leaving the room
  auto destroyed = a->wait_for<Destroyed>();
  ASSERT_TRUE(destroyed);
  EXPECT_EQ(destroyed->view_id, make_view_id(2, 1));
  EXPECT_TRUE(a->wait_for<PlayerLeft>());
}

}  // namespace
}  // namespace bb::test

// The network client against the real room service on loopback: connection states and causes,
// matchmaking, players, networked objects, remote calls, state streams and transforms, the
// master's powers, synchronised scene loading. Each client has its own engine on its own thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/net/state_payload.hpp"
#include "tests/support/net/net_fixture.hpp"
#include "tests/support/net/raw_client.hpp"

namespace bb::test {
namespace {

struct NetworkClientTest : ::testing::Test {
  NetAssets assets;
  LoopbackService service;

  std::unique_ptr<ClientThread> device(NetworkClientOptions options = {},
                                       std::chrono::milliseconds frame_interval = 3ms) {
    return std::make_unique<ClientThread>(assets.str(), std::move(options), frame_interval);
  }
  // A device in the lobby, named.
  std::unique_ptr<ClientThread> lobby_device(const std::string& nickname, const std::string& version = "1.0") {
    auto d = device();
    d->run([&](Device& dev) { dev.client.set_nickname(nickname); });
    EXPECT_TRUE(d->enter_lobby(service.address(), version));
    return d;
  }
  std::unique_ptr<ClientThread> room_device(const std::string& nickname, std::uint8_t max_players = 15) {
    auto d = lobby_device(nickname);
    EXPECT_TRUE(d->enter_room(max_players));
    return d;
  }
  static std::int32_t spawn(ClientThread& d, const ValueList& data = {}, Vec3 at = {0, 0, 0}) {
    return d.run([&](Device& dev) {
      SceneObject* o = dev.client.instantiate("Bot", at, identity_rotation(), 0, data);
      return o ? o->get_component<NetworkView>()->view_id() : 0;
    });
  }
  static bool has_view(ClientThread& d, std::int32_t id) {
    return d.run([&](Device& dev) { return dev.client.find_view(id) != nullptr; });
  }
  static std::vector<std::string> log_of(ClientThread& d) {
    return d.run([](Device&) { return probe_log(); });
  }
  static std::size_t players_seen(ClientThread& d) {
    return d.run([](Device& dev) { return dev.client.players().size(); });
  }
};

TEST_F(NetworkClientTest, ConnectionStateNamesFollowTheConnection) {
  auto a = device();
  EXPECT_EQ(a->run([](Device& d) { return std::string(d.client.state_name()); }), "Disconnected");
  EXPECT_FALSE(a->run([](Device& d) { return d.client.is_connected(); }));
  ASSERT_TRUE(a->enter_lobby(service.address()));
  a->run([](Device& d) {
    EXPECT_EQ(d.client.state_name(), "JoinedLobby");
    EXPECT_TRUE(d.client.is_connected());
    EXPECT_TRUE(d.client.in_lobby());
    EXPECT_EQ(d.log.events, (std::vector<std::string>{"connected", "joined_lobby"}));
  });
  ASSERT_TRUE(a->enter_room());
  EXPECT_EQ(a->run([](Device& d) { return std::string(d.client.state_name()); }), "Joined");
  a->run([](Device& d) { d.client.disconnect(); });
  ASSERT_TRUE(a->wait_event("disconnected:ClientDisconnect"));
  a->run([](Device& d) {
    EXPECT_EQ(d.client.state_name(), "Disconnected");
    EXPECT_FALSE(d.client.is_connected());
    EXPECT_FALSE(d.client.in_room());
  });
}

TEST_F(NetworkClientTest, FailedAttemptsNameTheirCause) {
  // A port nothing listens on any more.
  std::string closed_address;
  {
    LoopbackService gone;
    closed_address = gone.address();
  }
  struct Case {
    std::string address, version, cause;
  } cases[] = {
      {"no-port-here", "1.0", "InvalidAddress"},         {"127.0.0.1:0", "1.0", "InvalidAddress"},
      {"embedded", "1.0", "EmbeddedServiceUnavailable"}, {service.address(), "", "InvalidVersion"},
      {closed_address, "1.0", "ConnectTimeout"},
  };
  NetworkClientOptions options;
  options.connect_timeout_ms = 300;
  auto a = device(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.cause);
    a->run([&](Device& d) {
      d.log.events.clear();
      d.client.connect_to_address(c.address, c.version);
    });
    ASSERT_TRUE(a->wait_until([](Device& d) { return !d.log.events.empty(); }));
    a->run([&](Device& d) {
      EXPECT_EQ(d.log.events, std::vector<std::string>{"connection_failed:" + c.cause});
      EXPECT_EQ(d.client.state_name(), "Disconnected");
      EXPECT_EQ(name_of(d.client.last_disconnect_cause()), c.cause);
    });
  }
}

TEST_F(NetworkClientTest, RegionsMapToAddressesAndEmbeddedStartsTheService) {
  NetworkClientOptions options;
  options.regions = {{"eu", service.address()}, {"us", "embedded"}};
  int started = 0;
  options.start_embedded_service = [&] {
    ++started;
    return service.address();
  };
  auto a = device(options);
  a->run([](Device& d) { d.client.connect("eu", "1.0"); });
  ASSERT_TRUE(a->wait_event("joined_lobby"));
  EXPECT_EQ(started, 0);
  a->run([](Device& d) { d.client.disconnect(); });
  ASSERT_TRUE(a->wait_event("disconnected:ClientDisconnect"));
  a->run([](Device& d) { d.client.connect("us", "1.0"); });
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.log.count("joined_lobby") == 2; }));
  EXPECT_EQ(started, 1);
}

TEST_F(NetworkClientTest, RandomJoinFillsARoomThenANewRoomOpens) {
  auto a = room_device("a", 2);
  auto b = room_device("b", 2);
  auto c = room_device("c", 2);
  const auto room_of = [](ClientThread& d) { return d.run([](Device& dev) { return dev.client.room()->name; }); };
  EXPECT_TRUE(a->run([](Device& d) { return d.log.has("join_random_failed:NoMatchFound"); }));
  EXPECT_FALSE(b->run([](Device& d) { return d.log.has("join_random_failed:NoMatchFound"); }));
  EXPECT_EQ(room_of(*a), room_of(*b));
  EXPECT_NE(room_of(*c), room_of(*a));
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.client.players().size() == 2; }));
  a->run([](Device& d) {
    const auto players = d.client.players();
    EXPECT_EQ(players[0].nickname, "a");
    EXPECT_TRUE(players[0].is_master && players[0].is_local);
    EXPECT_EQ(players[1].nickname, "b");
    EXPECT_FALSE(players[1].is_master || players[1].is_local);
    EXPECT_LT(players[0].actor, players[1].actor);
    EXPECT_EQ(d.client.next_player(players[0].actor)->actor, players[1].actor);
    EXPECT_EQ(d.client.next_player(players[1].actor)->actor, players[0].actor);  // wraps round
    EXPECT_TRUE(d.log.has(str("player_entered:", players[1].actor)));
  });
  c->run([](Device& d) {
    EXPECT_TRUE(d.client.is_master());
    EXPECT_FALSE(d.client.next_player(d.client.local_player()->actor).has_value());  // alone
  });
}

TEST_F(NetworkClientTest, GameVersionsNeverShareARoom) {
  auto a = room_device("a");
  auto b = lobby_device("b", "2.0");
  b->run([](Device& d) { d.client.join_random_room(); });
  ASSERT_TRUE(b->wait_event("join_random_failed:NoMatchFound"));
  EXPECT_EQ(b->run([](Device& d) { return std::string(d.client.state_name()); }), "JoinedLobby");
  auto c = lobby_device("c", "1.0");
  c->run([](Device& d) { d.client.join_random_room(); });
  ASSERT_TRUE(c->wait_event("joined_room"));
}

TEST_F(NetworkClientTest, LateJoinerSeesLiveObjectsWithCreationDataAndProperties) {
  auto a = device();
  a->run([](Device& d) {
    d.client.set_nickname("alpha");  // before connecting
    d.client.set_property("score", 7);
  });
  ASSERT_TRUE(a->enter_lobby(service.address()));
  ASSERT_TRUE(a->enter_room());
  const std::int32_t first = spawn(*a, {std::int32_t{1}, std::string("one")});
  const std::int32_t second = spawn(*a, {std::int32_t{2}});
  const std::int32_t third = spawn(*a, {std::string("three"), std::int32_t{-3}});
  ASSERT_NE(first, 0);
  EXPECT_TRUE(a->run([&](Device& d) { return d.client.destroy(d.client.find_view(second)->object()); }));
  // The creator sees its own objects at once, identity already set in awake().
  EXPECT_EQ(log_of(*a), (std::vector<std::string>{
                            str("awake ", first, " mine=1 data=1,one owner=alpha"), str("instantiate ", first),
                            str("awake ", second, " mine=1 data=2 owner=alpha"), str("instantiate ", second),
                            str("awake ", third, " mine=1 data=three,-3 owner=alpha"), str("instantiate ", third)}));
  a->run([&](Device& d) {
    d.client.set_property("score", 9);
    d.client.find_view(third)->object().transform().set_local_position({-30, 40, 0});  // moved while alone
  });

  auto b = room_device("beta");
  ASSERT_TRUE(b->wait_until([&](Device& d) { return d.client.find_view(third) != nullptr; }));
  EXPECT_EQ(log_of(*b), (std::vector<std::string>{str("awake ", first, " mine=0 data=1,one owner=alpha"),
                                                  str("instantiate ", first),
                                                  str("awake ", third, " mine=0 data=three,-3 owner=alpha"),
                                                  str("instantiate ", third)}));
  b->run([&](Device& d) {
    EXPECT_EQ(d.client.find_view(second), nullptr);
    const auto owner = d.client.find_view(first)->owner();
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->nickname, "alpha");
    EXPECT_EQ(owner->property("score"), 9);
    EXPECT_TRUE(owner->is_master);
    EXPECT_FALSE(d.client.local_player()->property("score").has_value());
  });
  // ... and the objects where they are now, not where they were created.
  ASSERT_TRUE(b->wait_until([&](Device& d) {
    const Vec3 p = d.client.find_view(third)->object().transform().local_position();
    return std::abs(p.x + 30) < 0.01f && std::abs(p.y - 40) < 0.01f;
  }));
  // Properties set later reach those already in the room.
  b->run([](Device& d) { d.client.set_property("score", 4); });
  ASSERT_TRUE(a->wait_until(
      [](Device& d) { return d.client.players().size() == 2 && d.client.players()[1].property("score") == 4; }));
}

TEST_F(NetworkClientTest, AnUnchangedPropertyIsNotSentAgain) {
  // The score is published every second: standing still, it must cost the room nothing.
  auto a = room_device("alpha");
  RawClient watcher;
  ASSERT_TRUE(watcher.join_service(service.port(), "1.0", "watcher"));
  ASSERT_TRUE(watcher.enter_room());
  for (int v : {4, 4, 4, 5, 5}) a->run([&](Device& d) { d.client.set_property("score", v); });
  std::vector<std::int32_t> seen;
  while (auto e = watcher.wait_for<net::PropertyChanged>(500ms)) seen.push_back(e->property.value);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{4, 5}));
}

TEST_F(NetworkClientTest, CreationDataAndOptionsOutsideTheProtocolAreRefused) {
  auto a = room_device("a");
  a->run([](Device& d) {
    LogCapture log;
    EXPECT_EQ(d.client.instantiate("Bot", {0, 0, 0}, identity_rotation(), 0, {1.5f}), nullptr);
    EXPECT_EQ(d.client.instantiate("Bot", {0, 0, 0}, identity_rotation(), 0, {true}), nullptr);
    EXPECT_EQ(d.client.instantiate("Bot", {0, 0, 0}, identity_rotation(), 0, ValueList(17, std::int32_t{1})), nullptr);
    EXPECT_EQ(d.client.instantiate("NoSuchTemplate", {0, 0, 0}, identity_rotation()), nullptr);
    EXPECT_EQ(d.client.instantiate("Bot", {2e5f, 0, 0}, identity_rotation()), nullptr);
    EXPECT_FALSE(d.client.create_room(RoomOptions{"", 0, true, true}));
    EXPECT_EQ(d.engine->object_count(), 1u);  // only the event log
  });
  // The service saw nothing wrong: the client goes on working.
  const std::int32_t id = spawn(*a, {std::int32_t{1}});
  EXPECT_NE(id, 0);
  // A template without a view of its own gets one.
  a->run([](Device& d) {
    SceneObject* o = d.client.instantiate("Plain", {1, 2, 0}, identity_rotation());
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->get_component<NetworkView>(), nullptr);
    EXPECT_TRUE(o->get_component<NetworkView>()->is_mine());
  });
}

struct ThreeInRoom : NetworkClientTest {
  std::unique_ptr<ClientThread> a, b, c;
  void SetUp() override {
    a = room_device("a");
    b = room_device("b");
    c = room_device("c");
    ASSERT_TRUE(a->wait_until([](Device& d) { return d.client.players().size() == 3; }));
    ASSERT_TRUE(b->wait_until([](Device& d) { return d.client.players().size() == 3; }));
  }
  std::int32_t actor_of(ClientThread& d) {
    return d.run([](Device& dev) { return dev.client.local_player()->actor; });
  }
  // Waits until every device sees the view.
  void seen_everywhere(std::int32_t id) {
    for (ClientThread* d : {a.get(), b.get(), c.get()})
      ASSERT_TRUE(d->wait_until([&](Device& dev) { return dev.client.find_view(id) != nullptr; }));
  }
};

TEST_F(ThreeInRoom, RemoteCallsReachEveryDeviceInOrderWithCreationAndDestruction) {
  std::int32_t id = 0;
  a->run([&](Device& d) {
    SceneObject* o = d.client.instantiate("Bot", {0, 0, 0}, identity_rotation());
    NetworkView& view = *o->get_component<NetworkView>();
    id = view.view_id();
    probe_log().clear();
    EXPECT_TRUE(view.rpc("hit", {std::int32_t{1}, 0.5f, true, std::string("x")}));
    EXPECT_EQ(probe_log(), std::vector<std::string>{str("hit ", id, " 1 0.5 true x")});  // at once here
    view.rpc("hit", {std::int32_t{2}, 1.0f, false, std::string("y")});
  });
  seen_everywhere(id);
  // Another device calls on a's object; then a destroys it right after a last call.
  b->run([&](Device& d) { d.client.find_view(id)->rpc("hit", {std::int32_t{3}, 0.0f, false, std::string("from b")}); });
  ASSERT_TRUE(a->wait_until([&](Device&) { return probe_log().size() == 3; }));
  a->run([&](Device& d) {
    d.client.find_view(id)->rpc("hit", {std::int32_t{4}, 0.0f, false, std::string("last")});
    d.client.destroy(d.client.find_view(id)->object());
  });
  for (ClientThread* d : {b.get(), c.get()}) {
    ASSERT_TRUE(d->wait_until([&](Device& dev) { return dev.client.find_view(id) == nullptr; }));
    const auto log = log_of(*d);
    EXPECT_EQ(log,
              (std::vector<std::string>{str("awake ", id, " mine=0 data= owner=a"), str("instantiate ", id),
                                        str("hit ", id, " 1 0.5 true x"), str("hit ", id, " 2 1 false y"),
                                        str("hit ", id, " 3 0 false from b"), str("hit ", id, " 4 0 false last")}));
  }
  // A call on an object that is gone, or not networked, is refused.
  a->run([](Device& d) {
    SceneObject& local = d.engine->create_object("local");
    EXPECT_FALSE(local.add_component<NetworkView>().rpc("hit", {}));
  });
}

TEST_F(ThreeInRoom, StateValuesAndTransformsArriveAndAreInterpolated) {
  const std::int32_t id = spawn(*a);
  seen_everywhere(id);
  a->run([&](Device& d) {
    SceneObject& o = d.client.find_view(id)->object();
    auto* p = o.get_component<Probe>();
    p->flag = true;
    p->count = -123456;
    p->speed = 2.5f;
    o.transform().set_local_position({10, -5, 0});
    o.transform().set_local_rotation(quat_from_z(90));
  });
  for (ClientThread* d : {b.get(), c.get()}) {
    ASSERT_TRUE(d->wait_until([&](Device& dev) {
      // Position and turn are interpolated together: wait for the end of the glide, when both
      // have arrived (x within 0.01 of 10 can still leave 0.09 degrees of the turn to go).
      Transform& t = dev.client.find_view(id)->object().transform();
      return std::abs(t.local_position().x - 10) < 0.001f && std::abs(t.local_position().y + 5) < 0.001f &&
             std::abs(t.euler_angles().z - 90.0f) < 0.05f;
    }));
    d->run([&](Device& dev) {
      SceneObject& o = dev.client.find_view(id)->object();
      auto* p = o.get_component<Probe>();
      EXPECT_TRUE(p->flag);
      EXPECT_EQ(p->count, -123456);
      EXPECT_EQ(p->speed, 2.5f);
      EXPECT_NEAR(o.transform().euler_angles().z, 90.0f, 0.05f);
      // The jump was shown over several frames, not in one step.
      const auto& xs = p->seen_x;
      EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [](float x) { return x > 0.1f && x < 9.9f; }));
      EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    });
  }
  // The owner keeps its own values: nothing is read back on its side.
  a->run([&](Device& d) { EXPECT_EQ(d.client.find_view(id)->object().get_component<Probe>()->seen_x.size(), 0u); });
}

TEST_F(ThreeInRoom, OnlyTheOwnerDestroysItsObjects) {
  const std::int32_t id = spawn(*a);
  seen_everywhere(id);
  b->run([&](Device& d) { EXPECT_FALSE(d.client.destroy(d.client.find_view(id)->object())); });
  // A call from b after the refused destroy shows that b's traffic was delivered.
  b->run([&](Device& d) { d.client.find_view(id)->rpc("hit", {std::int32_t{1}, 0.0f, false, std::string("")}); });
  ASSERT_TRUE(c->wait_until([&](Device&) { return probe_log().size() == 3; }));
  for (ClientThread* d : {a.get(), b.get(), c.get()}) EXPECT_TRUE(has_view(*d, id));
}

TEST_F(ThreeInRoom, ForgedDestroyAndStateOfAnotherPlayersObjectHaveNoEffect) {
  const std::int32_t id = spawn(*a, {}, {1, 1, 0});
  seen_everywhere(id);
  a->run([&](Device& d) {
    auto* p = d.client.find_view(id)->object().get_component<Probe>();
    p->count = 5;
  });
  ASSERT_TRUE(
      b->wait_until([&](Device& d) { return d.client.find_view(id)->object().get_component<Probe>()->count == 5; }));

  // A bare protocol client in the same room sends what the game client never would.
  RawClient forger;
  ASSERT_TRUE(forger.join_service(service.port(), "1.0", "forger"));
  const auto joined = forger.enter_room();
  ASSERT_TRUE(joined.has_value());
  ASSERT_EQ(joined->players.size(), 4u);  // the same room
  std::vector<std::uint8_t> forged;
  StateStream stream;  // flag true, count 1, speed 0
  stream.write(true);
  stream.write(std::int32_t{1});
  stream.write(0.0f);
  const auto bits = net_detail::StateSender(net_detail::QuantisedPose{})
                        .write(0, net_detail::quantise({50, 50, 0}, identity_rotation()), stream.values(), forged);
  forger.send(net::State{{net::StateEntry{id, forged, std::uint8_t(forged.size() * 8 - bits)}}});
  forger.send(net::Destroy{id});
  forger.send(net::Rpc{id, "hit", {std::int32_t{99}, 0.0f, false, std::string("marker")}});
  ASSERT_TRUE(b->wait_until(
      [&](Device&) { return !probe_log().empty() && probe_log().back().find(" 99 ") != std::string::npos; }));
  // Anything relayed before the marker has been delivered by now; a move by the owner comes after.
  a->run([&](Device& d) { d.client.find_view(id)->object().transform().set_local_position({2, 2, 0}); });
  for (ClientThread* d : {b.get(), c.get()}) {
    ASSERT_TRUE(d->wait_until([&](Device& dev) {
      NetworkView* v = dev.client.find_view(id);
      return v && std::abs(v->object().transform().local_position().x - 2) < 0.01f;
    }));
    d->run([&](Device& dev) {
      auto* p = dev.client.find_view(id)->object().get_component<Probe>();
      EXPECT_EQ(p->count, 5);
      EXPECT_FALSE(p->flag);
      EXPECT_TRUE(std::none_of(p->seen_x.begin(), p->seen_x.end(), [](float x) { return x > 2.5f; }));
    });
  }
  EXPECT_TRUE(has_view(*a, id));
}

TEST_F(ThreeInRoom, OnlyTheMasterClosesConnectionsAndTheClosedPlayersObjectsGo) {
  const std::int32_t actor_b = actor_of(*b);
  const std::int32_t actor_c = actor_of(*c);
  const std::int32_t of_b = spawn(*b);
  seen_everywhere(of_b);
  EXPECT_FALSE(b->run([&](Device& d) { return d.client.close_connection(actor_c); }));  // not the master
  EXPECT_FALSE(a->run([&](Device& d) { return d.client.close_connection(9999); }));     // nobody
  EXPECT_TRUE(a->run([&](Device& d) { return d.client.close_connection(actor_b); }));
  ASSERT_TRUE(b->wait_event("disconnected:ClosedByMaster"));
  for (ClientThread* d : {a.get(), c.get()}) {
    ASSERT_TRUE(d->wait_event(str("player_left:", actor_b)));
    EXPECT_FALSE(has_view(*d, of_b));
    EXPECT_EQ(players_seen(*d), 2u);
  }
  EXPECT_TRUE(c->run([](Device& d) { return d.client.in_room(); }));
  EXPECT_FALSE(b->run([&](Device& d) { return d.client.find_view(of_b) != nullptr || d.client.in_room(); }));
}

TEST_F(ThreeInRoom, MasterRoleIsHandedOverOnlyByTheMasterAndPassesOnWhenItLeaves) {
  const std::int32_t actor_a = actor_of(*a);
  const std::int32_t actor_b = actor_of(*b);
  const std::int32_t actor_c = actor_of(*c);
  EXPECT_FALSE(b->run([&](Device& d) { return d.client.set_master(actor_b); }));
  ASSERT_TRUE(a->run([&](Device& d) { return d.client.set_master(actor_c); }));
  for (ClientThread* d : {a.get(), b.get(), c.get()}) ASSERT_TRUE(d->wait_event(str("master:", actor_c)));
  EXPECT_TRUE(c->run([](Device& d) { return d.client.is_master(); }));
  EXPECT_FALSE(a->run([](Device& d) { return d.client.is_master(); }));

  // The master leaves: the next player after it in actor order (wrapping round) takes over.
  const std::int32_t of_c = spawn(*c);
  const std::int32_t of_a = spawn(*a);
  seen_everywhere(of_c);
  seen_everywhere(of_a);
  c->run([](Device& d) { d.client.leave_room(true); });
  ASSERT_TRUE(c->wait_event("left_room"));
  c->run([&](Device& d) {
    EXPECT_EQ(d.client.state_name(), "JoinedLobby");
    EXPECT_EQ(d.client.find_view(of_a), nullptr);  // nothing of the room is left here
    EXPECT_EQ(d.client.find_view(of_c), nullptr);
  });
  for (ClientThread* d : {a.get(), b.get()}) {
    ASSERT_TRUE(d->wait_event(str("master:", actor_a)));
    EXPECT_TRUE(d->run([&](Device& dev) { return dev.log.has(str("player_left:", actor_c)); }));
    EXPECT_FALSE(has_view(*d, of_c));
    EXPECT_TRUE(has_view(*d, of_a));
  }
  EXPECT_TRUE(a->run([](Device& d) { return d.client.is_master(); }));
}

TEST_F(ThreeInRoom, MasterLoadsTheSceneAndOthersAndLateJoinersFollow) {
  for (ClientThread* d : {a.get(), b.get()}) d->run([](Device& dev) { dev.client.set_automatically_sync_scene(true); });
  b->run([](Device& d) { d.client.load_scene("start"); });  // not the master: only here
  ASSERT_TRUE(b->wait_until([](Device& d) { return d.engine->scene_name() == "start"; }));
  a->run([](Device& d) { d.client.load_scene("arena"); });
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.engine->scene_name() == "arena"; }));
  ASSERT_TRUE(b->wait_until([](Device& d) { return d.engine->scene_name() == "arena"; }));
  // c does not follow: it never asked to.
  EXPECT_EQ(c->run([](Device& d) { return d.engine->scene_name(); }), "");
  auto late = lobby_device("late");
  late->run([](Device& d) { d.client.set_automatically_sync_scene(true); });
  ASSERT_TRUE(late->enter_room());
  ASSERT_TRUE(late->wait_until([](Device& d) { return d.engine->scene_name() == "arena"; }));
}

TEST_F(NetworkClientTest, PausedLongerThanTheBackgroundTimeoutDisconnects) {
  auto a = room_device("a");
  a->run([](Device& d) {
    d.client.set_background_timeout(200);
    d.engine->deliver_pause(true);
  });
  // Paused but within the time-out: a later call still works.
  const std::int32_t id = spawn(*a);
  EXPECT_NE(id, 0);
  a->run([](Device& d) {
    d.engine->deliver_pause(false);
    d.client.set_background_timeout(0.05f);
    d.engine->deliver_pause(true);
  });
  ASSERT_TRUE(a->wait_event("disconnected:BackgroundTimeout"));
  EXPECT_EQ(a->run([](Device& d) { return std::string(d.client.state_name()); }), "Disconnected");
}

TEST_F(NetworkClientTest, ServiceShutdownIsTheDisconnectCause) {
  auto a = room_device("a");
  service.stop();
  ASSERT_TRUE(a->wait_event("disconnected:ServerShutdown"));
}

TEST_F(NetworkClientTest, AStallOfTheDevicesOwnThreadIsNotTakenForASilentService) {
  // Longer than the transport's time-out for a service that stopped answering, with something
  // sent just before that the service has acknowledged but this device has not yet read.
  auto a = room_device("a");
  a->run([](Device& d) {
    d.client.instantiate("Bot", {0, 0, 0}, identity_rotation());
    d.client.send();
    std::this_thread::sleep_for(3s);
  });
  std::this_thread::sleep_for(300ms);  // the device's frames go on
  a->run([](Device& d) {
    EXPECT_FALSE(d.log.has("disconnected:ConnectionLost"));
    EXPECT_TRUE(d.client.in_room());
  });
}

// Moves its object every frame, so that its owner has state to send every period.
class Drifter : public Component {
  BB_COMPONENT(Drifter)
 public:
  void update() override {
    Vec3 p = transform().local_position();
    p.x += 0.05f;
    transform().set_local_position(p);
  }
};
BB_REGISTER_COMPONENT(Drifter);

// Devices whose frames come 3 ms apart, and 17 ms apart as on a 60 Hz display: sends made at the
// end of such a frame would reach the service up to a frame after the period start, at each
// device's own lag, and the room's state would wait for the last of them.
class SendTiming : public NetworkClientTest, public ::testing::WithParamInterface<int> {};

TEST_P(SendTiming, MembersStartingAtDifferentPhasesFallIntoOneStateDatagramPerPeriodSentTogether) {
  constexpr double period = 0.05;  // the default send rate
  const std::chrono::milliseconds frame_interval(GetParam());
  // Send clocks start at a device's first frame: a third of a period apart here, so that out of
  // step each receiver would get a datagram from each of the two others every period (the
  // service's hold is shorter than a third of a period).
  std::vector<std::unique_ptr<ClientThread>> devices;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::duration<double>(period / 3));
    devices.push_back(device({}, frame_interval));
  }
  std::vector<std::int32_t> ids;
  for (auto& d : devices) {
    ASSERT_TRUE(d->enter_lobby(service.address()));
    ASSERT_TRUE(d->enter_room());
  }
  for (auto& d : devices) {
    ids.push_back(spawn(*d));
    d->run([&](Device& dev) { dev.client.find_view(ids.back())->object().add_component<Drifter>(); });
  }
  for (auto& d : devices)
    ASSERT_TRUE(d->wait_until([&](Device& dev) {
      return std::all_of(ids.begin(), ids.end(), [&](std::int32_t id) { return dev.client.find_view(id) != nullptr; });
    }));
  // A command starts a frame at once: the devices' frames a third of a frame apart from here on,
  // so that sends made at frame ends would reach the service two thirds of a frame apart from
  // first to last.
  for (auto& d : devices) {
    d->run([](Device&) {});
    std::this_thread::sleep_for(frame_interval / 3);
  }
  // In step within four periods of the pong that follows a join; then a window of twenty periods.
  std::this_thread::sleep_for(std::chrono::duration<double>(6 * period));
  const auto before = service.stats();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(20 * period));
  const auto after = service.stats();
  const double periods = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / period;
  const double per_receiver = double(after.state_packets_out - before.state_packets_out) / 3.0 / periods;
  // Every period brings each receiver the others' moves (no fewer), in one datagram (not two).
  EXPECT_GE(double(after.state_entries_out - before.state_entries_out) / 3.0 / periods, 1.6);
  EXPECT_LE(per_receiver, 1.25);
  // And the service held the room's state only briefly: the members' sends arrived together.
  std::uint64_t releases = 0, brief = 0;
  for (std::size_t b = 0; b < after.relay_hold.size(); ++b) {
    const std::uint64_t n = after.relay_hold[b] - before.relay_hold[b];
    releases += n;
    if (b < service::relay_hold_bucket_ms.size() && service::relay_hold_bucket_ms[b] <= 8) brief += n;
  }
  ASSERT_GT(releases, 0u);
  EXPECT_GE(double(brief) / double(releases), 0.75) << brief << " of " << releases << " releases within 8 ms";
}

INSTANTIATE_TEST_SUITE_P(FrameIntervals, SendTiming, ::testing::Values(3, 17),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace bb::test

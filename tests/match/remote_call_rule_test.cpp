// The remote-call rule against a forged client built on the protocol library, in a real room
// with real game clients: a method runs by a remote call only when its component declares it
// remotely callable, the sender is one that declaration allows and the arguments fit; everything
// else is dropped on the receiver, counted, and logged at most once a second per cause. A kill
// credit is honoured only when a robot of the caller's was destroyed around it, once per robot.

#include "match/kill_ledger.hpp"
#include "match/scr_amm.hpp"
#include "platform/core/template.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/support/net/raw_client.hpp"

namespace boxbots::test {
namespace {

struct RemoteCallRule : MatchFixture {
  std::unique_ptr<bb::test::RawClient> forger;
  std::int32_t forger_actor = 0;
  std::int32_t forger_views = 0;
  std::int32_t forger_robot = 0;  // a robot of the forger's, as its own client would make one
  std::int32_t barriers = 0;

  void forge() {
    forger = std::make_unique<bb::test::RawClient>();
    ASSERT_TRUE(forger->join_service(service.port(), "1", "forger"));
    const auto joined = forger->enter_room();
    ASSERT_TRUE(joined);
    forger_actor = joined->actor;
    ASSERT_TRUE(pump_until([&] { return net->players().size() >= 2; }));
    forger_robot = make_forger_robot();
  }
  std::int32_t make_forger_robot() {
    const std::int32_t id = bb::net::make_view_id(forger_actor, ++forger_views);
    forger->send(bb::net::Instantiate{id, "Player", {40, 40, 0}, {0, 0, 0, 1}, 0, {}});
    arrived(id);
    return id;
  }
  void call(std::int32_t view, const std::string& method, std::vector<bb::net::RpcArg> args = {}) {
    forger->send(bb::net::Rpc{view, method, std::move(args)});
  }
  // Everything the forger sent before has been delivered here once this call has run: the
  // forger's robot takes a score from its owner.
  void barrier() {
    const std::int32_t mark = 1000 + ++barriers;
    call(forger_robot, "aiscore", {mark});
    ASSERT_TRUE(pump_until([&] {
      const bb::NetworkView* v = bb::NetworkView::find(forger_robot);
      return v && v->object().get_component<Player_Control>()->player_score == mark;
    }));
  }
  std::size_t lines_with(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(RemoteCallRule, UndeclaredMethodsSentByAnotherPlayerDoNothingAndAreCounted) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  const bb::Ref<bb::SceneObject> block(&part(me, "box1", {1, 0}));
  const std::int32_t other = view_id(robot("Player", {10, 10, 0}, /*remote=*/true));
  engine.frames(2);
  forge();
  const std::int32_t id = view_id(me);
  log.clear();
  // Twice each: idle checks that would make the master (this device) leave or close the other
  // player's connection, and a second connectivity sweep on the core.
  for (int i = 0; i < 2; ++i) {
    call(id, "setafk");
    call(other, "setafk");
    call(id, "ChackToHero");
    call(id, "GetReBox");
  }
  call(id, "aiscore", {std::int32_t{999}});  // only the owner may send it
  barrier();
  engine.run_for(0.5);
  EXPECT_TRUE(net->in_room());
  EXPECT_EQ(net->players().size(), 3u);
  EXPECT_TRUE(rival().run([](bb::test::Device& d) { return d.client.in_room(); }));
  EXPECT_TRUE(alive(block));
  EXPECT_EQ(control(me).player_score, 0);
  EXPECT_FALSE(control(me).reBox);
  EXPECT_EQ(net->dropped_remote_calls(), 9u);
  EXPECT_TRUE(rival_until([](bb::test::Device& d) { return d.client.dropped_remote_calls() == 9u; }));
  EXPECT_EQ(lines_with("dropped: not remotely callable"), 2u);  // nine in well under a second: a line a device
}

TEST_F(RemoteCallRule, ABotsScoreIsTakenFromItsOwnerOnly) {
  in_scene("room_game");
  bb::SceneObject& bot = robot("AI01", {0, 0, 0}, false, {std::string("vobu5")});
  const std::int32_t id = view_id(bot);
  rival_has(id);
  // Another real client asks for it: its own client sends, this device refuses.
  rival().run([&](bb::test::Device&) { EXPECT_TRUE(bb::NetworkView::find(id)->rpc("aiscore", {std::int32_t{77}})); });
  EXPECT_TRUE(pump_until([&] { return net->dropped_remote_calls() == 1; }));
  EXPECT_EQ(control(bot).player_score, 0);
  // The owner's share arrives everywhere (every 5 s of game time).
  control(bot).player_score = 30;
  EXPECT_TRUE(rival_until([&](bb::test::Device&) {
    return bb::NetworkView::find(id)->object().get_component<Player_Control>()->player_score == 30;
  }));
}

TEST_F(RemoteCallRule, CallsOnAViewThatIsGoneAndUnknownNamesAreHarmless) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  engine.frames(1);
  forge();
  call(987654, "addkill");
  call(view_id(me), "no_such_method");
  call(view_id(me), "addkill", {std::int32_t{1}});  // declared, but not with an argument
  barrier();
  EXPECT_EQ(control(me).player_score, 0);
  EXPECT_EQ(net->dropped_remote_calls(), 2u);
  // The game's own client refuses to send what no component declares.
  EXPECT_FALSE(me.get_component<bb::NetworkView>()->rpc("setafk"));
}

TEST_F(RemoteCallRule, FloodsOfForgedCallsAndCreationsWriteALineASecondPerCause) {
  in_scene("room_game");
  bb::SceneObject& me = robot();
  engine.frames(1);
  forge();
  log.clear();
  constexpr int each = 60;
  for (int i = 0; i < each; ++i) {
    call(view_id(me), "addkill", {std::int32_t{1}, 2.5f, std::string("x")});  // three wrong arguments
    call(view_id(me), "aiscore", {std::string("not a number")});              // not its owner either
    forger->send(bb::net::Instantiate{bb::net::make_view_id(forger_actor, ++forger_views),
                                      "NoSuchTemplate" + std::to_string(i),
                                      {0, 0, 0},
                                      {0, 0, 0, 1},
                                      0,
                                      {}});
  }
  barrier();
  EXPECT_EQ(control(me).player_score, 0);
  EXPECT_EQ(net->dropped_remote_calls(), 2u * each);
  EXPECT_EQ(net->dropped_creations(), std::uint64_t{each});
  // All in well under a second: one line for each cause.
  EXPECT_EQ(lines_with("dropped: its arguments do not fit"), 1u);
  EXPECT_EQ(lines_with("dropped: not remotely callable"), 1u);
  EXPECT_EQ(lines_with("no such template"), 1u);
  EXPECT_EQ(lines_with("No template named"), 0u);
  EXPECT_FALSE(log.contains_substring("Arguments do not fit"));
}

// ---- Kill credit ----

struct ForgedCredit {
  const char* what;
  std::function<void(struct KillCredit&, std::int32_t target)> forge;
  std::int32_t credits;   // kills credited to this device's robot
  std::uint64_t refused;  // calls the ledger refused here
};
void PrintTo(const ForgedCredit& c, std::ostream* os) { *os << c.what; }

struct KillCredit : RemoteCallRule, ::testing::WithParamInterface<ForgedCredit> {
  std::int32_t doomed = 0;  // a second robot of the forger's, for it to destroy
  void destroy_own_robot() { forger->send(bb::net::Destroy{doomed}); }
  bool gone_here(std::int32_t view) {
    return pump_until([&] { return bb::NetworkView::find(view) == nullptr; });
  }
};

TEST_P(KillCredit, IsHonouredOnlyForARobotOfTheCallersDestroyedAroundTheCallOncePerRobot) {
  const ForgedCredit& c = GetParam();
  in_scene("room_game");
  bb::SceneObject& me = robot();
  engine.frames(1);
  forge();
  doomed = make_forger_robot();
  c.forge(*this, view_id(me));
  ASSERT_NO_FATAL_FAILURE(barrier());
  engine.run_for(KillLedger::window + 0.1);  // calls still unpaired are refused by now
  EXPECT_EQ(control(me).player_score, 10 * c.credits) << c.what;
  EXPECT_EQ(control(me).player_box, 10 * c.credits) << c.what;
  EXPECT_EQ(bb::settings().get_int("pointmax"), c.credits) << c.what;
  EXPECT_EQ(KillLedger::here().refused(), c.refused) << c.what;
  // One line when the refusals come at once; a second for those refused when the window ends.
  const std::size_t lines = lines_with("kill credit for 'me' from actor");
  EXPECT_EQ(lines > 0, c.refused > 0) << c.what;
  EXPECT_LE(lines, 2u) << c.what;
}

TEST_F(RemoteCallRule, AFloodOfForgedCreditsLeavesARealKillItsCreditOnce) {
  in_scene("room_game");
  bb::SceneObject& me = robot("Player", {30, 30, 0});
  bb::SceneObject& bot = still_bot({0, 0, 0}, "vobu4");
  const bb::Ref<bb::SceneObject> bot_ref(&bot);
  forge();
  for (int i = 0; i < 100; ++i) call(view_id(me), "addkill");
  barrier();
  // A shot of this player's robot on the bot's core.
  bb::SceneObject& shot = bb::instantiate(*bb::load_template("shot1"), bot.transform().position(),
                                          bb::identity_rotation());
  shot.get_component<ScrAmm>()->player_ref.reset(&me);
  shot.get_component<ScrAmm>()->atk = 100;
  engine.frames(2);
  EXPECT_FALSE(alive(bot_ref));
  engine.run_for(KillLedger::window + 0.1);
  EXPECT_EQ(control(me).player_score, 10);
  EXPECT_EQ(bb::settings().get_int("pointmax"), 1);
  EXPECT_EQ(KillLedger::here().refused(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, KillCredit,
    ::testing::Values(
        ForgedCredit{"a well-formed call with no robot destroyed",
                     [](KillCredit& t, std::int32_t target) { t.call(target, "addkill"); }, 0, 1},
        ForgedCredit{"calls by the hundred with no robot destroyed",
                     [](KillCredit& t, std::int32_t target) {
                       for (int i = 0; i < 100; ++i) t.call(target, "addkill");
                     },
                     0, 100},
        ForgedCredit{"a call, then the caller's robot destroyed (the game's own order)",
                     [](KillCredit& t, std::int32_t target) {
                       t.call(target, "addkill");
                       t.destroy_own_robot();
                     },
                     1, 0},
        ForgedCredit{"the caller's robot destroyed, then a call",
                     [](KillCredit& t, std::int32_t target) {
                       t.destroy_own_robot();
                       t.call(target, "addkill");
                     },
                     1, 0},
        ForgedCredit{"calls repeated for one destroyed robot",
                     [](KillCredit& t, std::int32_t target) {
                       t.call(target, "addkill");
                       t.destroy_own_robot();
                       t.call(target, "addkill");
                       t.call(target, "addkill");
                     },
                     1, 2},
        ForgedCredit{"a call when only another player's robot was destroyed",
                     [](KillCredit& t, std::int32_t target) {
                       const std::int32_t theirs = t.rival_makes("Player", {-40, -40, 0}, bb::identity_rotation(), {});
                       t.arrived(theirs);
                       t.rival().run(
                           [&](bb::test::Device& d) { d.client.destroy(bb::NetworkView::find(theirs)->object()); });
                       ASSERT_TRUE(t.gone_here(theirs));
                       t.call(target, "addkill");
                     },
                     0, 1},
        ForgedCredit{"a call long after the caller's robot was destroyed",
                     [](KillCredit& t, std::int32_t target) {
                       t.destroy_own_robot();
                       ASSERT_TRUE(t.gone_here(t.doomed));
                       t.engine.run_for(KillLedger::window + 0.5);
                       t.call(target, "addkill");
                     },
                     0, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace boxbots::test

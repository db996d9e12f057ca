// The remote-call rule against a forged client built on the protocol library, in a real room
// with real game clients: a method runs by a remote call only when its component declares it
// remotely callable and the sender is one that declaration allows; everything else is dropped
// on the receiver, counted, and logged at most once a second.

#include "tests/match/match_fixture.hpp"
#include "tests/support/net/raw_client.hpp"

namespace boxbots::test {
namespace {

struct RemoteCallRule : MatchFixture {
  std::unique_ptr<bb::test::RawClient> forger;

  void forge() {
    forger = std::make_unique<bb::test::RawClient>();
    ASSERT_TRUE(forger->join_service(service.port(), "1", "forger"));
    ASSERT_TRUE(forger->enter_room());
    ASSERT_TRUE(pump_until([&] { return net->players().size() >= 2; }));
  }
  void call(std::int32_t view, const std::string& method, std::vector<bb::net::RpcArg> args = {}) {
    forger->send(bb::net::Rpc{view, method, std::move(args)});
  }
  // Everything the forger sent before has been delivered here once this call has run.
  void barrier(bb::SceneObject& robot) {
    Player_Control& pc = control(robot);
    const std::int32_t before = pc.player_score;
    call(view_id(robot), "addkill");
    ASSERT_TRUE(pump_until([&] { return pc.player_score == before + 10; }));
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
  barrier(me);  // addkill is declared for any member of the room
  engine.run_for(0.5);
  EXPECT_TRUE(net->in_room());
  EXPECT_EQ(net->players().size(), 3u);
  EXPECT_TRUE(rival().get([](bb::test::Device& d) { return d.client.in_room(); }));
  EXPECT_TRUE(alive(block));
  EXPECT_EQ(control(me).player_score, 10);
  EXPECT_EQ(control(me).player_box, 10);
  EXPECT_FALSE(control(me).reBox);
  EXPECT_EQ(net->dropped_remote_calls(), 9u);
  EXPECT_TRUE(rival_until([](bb::test::Device& d) { return d.client.dropped_remote_calls() == 9u; }));
  std::size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("dropped: not remotely callable") != std::string::npos;
  EXPECT_EQ(lines, 2u);  // nine in well under a second: one line on each device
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
  barrier(me);
  EXPECT_EQ(control(me).player_score, 10);
  EXPECT_EQ(net->dropped_remote_calls(), 1u);
  // The game's own client refuses to send what no component declares.
  EXPECT_FALSE(me.get_component<bb::NetworkView>()->rpc("setafk"));
}

}  // namespace
}  // namespace boxbots::test

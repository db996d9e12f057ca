// The scoreboard with three devices in one room on the real room service: players ranked from
// their "score" property with the bots of the scene, the row limit, emptied rows, the local
// player's row and rank, the fuller table, and the connection state outside a room.

#include <gtest/gtest.h>

#include "lobby/table.hpp"
#include "match/player_control.hpp"
#include "platform/ui/text.hpp"
#include "tests/lobby/online_device.hpp"

namespace bb {
using namespace boxbots;
namespace {

constexpr int rows = 10;

std::string board_scene(int top) {
  std::string row_paths, full_paths, children;
  for (int i = 0; i < rows; ++i) {
    row_paths += str(i ? ", " : "", "\"board/r", i, "\"");
    full_paths += str(i ? ", " : "", "\"board/full/f", i, "\"");
    children += str(i ? ", " : "", R"({"name": "r)", i, R"(", "components": [{"type": "Text", "text": "old"}]})");
  }
  std::string full_children;
  for (int i = 0; i < rows; ++i)
    full_children += str(i ? ", " : "", R"({"name": "f)", i, R"(", "components": [{"type": "Text"}]})");
  return str(R"({"objects": [{"name": "board", "components": [{"type": "Table", "top": )", top,
             R"(, "info_player_obj": [)", row_paths, R"(], "full_rows": [)", full_paths,
             R"(], "full_panel": "board/full", "txt_rank": "board/rank"}], "children": [)", children,
             R"(, {"name": "rank", "components": [{"type": "Text"}]})",
             R"(, {"name": "full", "active": false, "children": [)", full_children, R"(]}]}]})");
}

struct TableFixture : ::testing::Test {
  test::LoopbackService service;
  test::AssetFolder folder;
  std::unique_ptr<test::OnlineDevice> me;

  TableFixture() {
    folder.write("scenes/board10.json", board_scene(10));
    folder.write("scenes/board3.json", board_scene(3));
    me = std::make_unique<test::OnlineDevice>(folder, test::DeviceSetup{{{"eu", service.address()}}});
    me->client().set_nickname("me");
  }

  static std::string row(int i) { return text(str("board/r", i)).text; }
  // Under "board", inactive objects included.
  static Text& text(const std::string& path) {
    return *find_object("board")->transform().find(path.substr(6))->object().get_component<Text>();
  }
  static std::vector<std::string> row_texts() {
    std::vector<std::string> out;
    for (int i = 0; i < rows; ++i) out.push_back(row(i));
    return out;
  }
  // A robot of the scene as the scoreboard reads it: the controller's ai flag, name and score.
  void robot(bool ai, const std::string& name, std::int32_t score) {
    SceneObject& o = create_object(name);
    o.set_tag("Player");
    auto& c = o.add_component<boxbots::Player_Control>();
    c.ai = ai;
    me->frame();  // set-up names a robot from its network view, which these have none of
    c.player_name = name;
    c.player_score = score;
  }

  // Another device in this device's room, with its score property set, or never set.
  std::unique_ptr<test::OnlineDeviceThread> player(const std::string& nickname, std::optional<std::int32_t> score) {
    auto d = std::make_unique<test::OnlineDeviceThread>(folder, test::DeviceSetup{{{"eu", service.address()}}});
    const bool joined = d->run([&](test::OnlineDevice& dev) {
      dev.client().set_nickname(nickname);
      if (score) dev.client().set_property("score", *score);
      return dev.connect_and_wait("eu") && dev.client().join_random_room();
    });
    EXPECT_TRUE(joined);
    return d;
  }
};

TEST_F(TableFixture, OutOfARoomOnlyTheFirstRowNamesTheConnectionState) {
  ASSERT_TRUE(me->load("board10"));
  EXPECT_EQ(row(0), "Disconnected");
  EXPECT_EQ(row(1), "old");
  EXPECT_EQ(row(9), "old");
  ASSERT_TRUE(me->connect_and_wait("eu"));
  me->run_for(3.05);
  EXPECT_EQ(row(0), "JoinedLobby");
  EXPECT_EQ(row(1), "old");
}

struct RankCase {
  const char* scene;
  std::vector<std::string> expected;
  std::string rank;
};

TEST_F(TableFixture, RanksPlayersAndBotsByScoreKeepingTheirOrderOnTiesAndEmptiesTheRest) {
  const RankCase cases[] = {
      {"board10",
       {" p2 - 9", " botA [BOT] - 9", " me - 5", " p3 - 0", " botB [BOT] - 0", "", "", "", "", ""},
       "#3 of 5"},
      {"board3", {" p2 - 9", " botA [BOT] - 9", " me - 5", "", "", "", "", "", "", ""}, "#3 of 5"},
  };
  ASSERT_TRUE(me->connect_and_wait("eu"));
  me->client().create_room(RoomOptions{"", 15, true, true});
  ASSERT_TRUE(me->frames_until([&] { return me->client().in_room(); }));
  me->client().set_property("score", 5);
  auto p2 = player("p2", 9);
  auto p3 = player("p3", std::nullopt);
  ASSERT_TRUE(me->frames_until([&] {
    const auto players = me->client().players();
    return players.size() == 3 && players[1].property("score") == 9;
  }));
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(me->engine().load_scene_now(c.scene));
    robot(true, "botA", 9);
    robot(false, "ghost", 50);  // a player's robot: its entry comes from the player list
    robot(true, "botB", 0);
    me->run_for(3.1);
    EXPECT_EQ(row_texts(), c.expected);
    EXPECT_EQ(text("board/rank").text, c.rank);
    EXPECT_EQ(text("board/r2").color, find_object("board")->get_component<Table>()->local_color);
    EXPECT_NE(text("board/r0").color, text("board/r2").color);
  }

  // The fuller table lists everyone with a rank, and its button shows and hides it.
  EXPECT_EQ(text("board/full/f0").text, "1. p2 - 9");
  EXPECT_EQ(text("board/full/f4").text, "5. botB [BOT] - 0");
  EXPECT_EQ(text("board/full/f5").text, "");
  SceneObject& panel = find_object("board")->transform().find("full")->object();
  EXPECT_FALSE(panel.active_self());
  find_object("board")->get_component<Table>()->Btn_Table();
  me->frame();
  EXPECT_TRUE(panel.active_self());
  find_object("board")->get_component<Table>()->Btn_Table();
  me->frame();
  EXPECT_FALSE(panel.active_self());
}

}  // namespace
}  // namespace bb

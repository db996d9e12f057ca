// The shipped match scene's scoreboard and name tags as the player reads them: bots are marked as
// bots on their label and in the table, and the fuller table follows the "scoreboard" action
// wherever the player has bound it, with its caption naming that key.

#include <SDL2/SDL.h>

#include <filesystem>

#include "lobby/table.hpp"
#include "match/action_caption.hpp"
#include "platform/input/key_bindings.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"

namespace boxbots::test {
namespace {

struct ShippedScoreboard : ShippedMatchScene, MatchInput {
  static Table& table() { return *bb::find_object("Scoreboard")->get_component<Table>(); }
  static std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& r : table().info_player_obj)
      if (const auto* t = r->get_component<bb::Text>(); t && !t->text.empty()) out.push_back(t->text);
    return out;
  }
  static std::string label(bb::SceneObject& robot) { return control(robot).txt_name->get_component<bb::Text>()->text; }
};

TEST_F(ShippedScoreboard, BotsAreMarkedAsBotsOnTheirLabelAndInTheTable) {
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  engine.frames(1);
  control(mine).cancel_invoke("setScore");  // only the bot made here
  bb::SceneObject& bot = still_bot({12, 0, 0}, "vobu123");
  EXPECT_EQ(label(mine), "me");
  EXPECT_EQ(label(bot), "vobu123 [BOT]");
  EXPECT_EQ(control(bot).player_name, "vobu123") << "the nickname itself stays as the bot was named";
  engine.run_for(3.1);
  EXPECT_EQ(rows(), (std::vector<std::string>{" me - 0", " vobu123 [BOT] - 0"}));
}

TEST_F(ShippedScoreboard, TheFullerTableFollowsTheScoreboardActionWhereverItIsBound) {
  bb::SceneObject& full = *table().full_panel;
  const auto* caption = bb::find_object("Scoreboard")->get_components_in_children<ActionCaption>().front();
  ASSERT_NE(caption, nullptr);
  struct Case {
    bb::Key bound;
    SDL_Keycode held;
    bool shown;
  };
  const Case cases[] = {
      {bb::Key::tab, SDLK_TAB, true},
      {bb::Key::g, SDLK_g, true},
      {bb::Key::g, SDLK_TAB, false},  // the old key no longer opens it
      {bb::Key::f5, SDLK_g, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(bb::key_label(c.bound) + " bound, " + SDL_GetKeyName(c.held) + " held");
    input.bindings().set("scoreboard", c.bound);
    engine.frames(1);
    EXPECT_FALSE(full.active_self());
    EXPECT_EQ(caption->object().get_component<bb::Text>()->text, "SCORES  [" + bb::key_label(c.bound) + "]");
    key(c.held, true);
    engine.frames(1);
    EXPECT_EQ(full.active_self(), c.shown);
    key(c.held, false);
    engine.frames(1);
    EXPECT_FALSE(full.active_self());
  }
}

}  // namespace
}  // namespace boxbots::test

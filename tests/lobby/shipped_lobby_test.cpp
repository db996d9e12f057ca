// The shipped lobby scene: it loads, the lobby's fields are wired and every control calls a
// method that its target has, and its showcase draws the robot the player will take into the
// match; every scene the game loads by name is shipped, and no control of any of them names a
// method its target lacks.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "design/design_record.hpp"
#include "design/scene_names.hpp"
#include "lobby/connect_lobby.hpp"
#include "lobby/design_showcase.hpp"
#include "lobby/match_summary.hpp"
#include "match/life_record.hpp"
#include "platform/core/engine.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Looks through the components of the target itself, not of its children, and asks each one's type
// for the method by name. A null target gives false, so a control that was never wired shows up as
// a failed expectation. Callers handle an empty method name themselves before asking.
bool target_has(const Ref<SceneObject>& target, const std::string& method) {
  if (!target) return false;
  for (const auto& c : target->components())
    if (c->type().method(method)) return true;
  return false;
}

TEST(ShippedLobby, LoadsWiredWithEveryControlBoundToAnExistingMethod) {
  // Declared before the engine, so the directory object outlives the engine and the store that
  // were given its path.
  test::TempDir data;
  Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
  engine.attach(std::make_unique<SettingsStore>(data.path()));
  engine.attach(std::make_unique<UiSystem>());
  ASSERT_TRUE(engine.load_scene_now("room_name"));
  const Connect_Lobby* lobby = find_object("Lobby")->get_component<Connect_Lobby>();
  ASSERT_NE(lobby, nullptr);
  // The order matters: caption_text is read only once dropboxSV is known to be set.
  EXPECT_TRUE(lobby->inputName && lobby->panel_connecting && lobby->text_connecting && lobby->txt_status &&
              lobby->dropboxSV && lobby->dropboxSV->caption_text);
  ASSERT_EQ(lobby->dropboxSV->options.size(), 3u);
  EXPECT_TRUE(target_has(lobby->dropboxSV->on_change_target, lobby->dropboxSV->on_change_method));
  EXPECT_EQ(lobby->dropboxSV->on_change_method, "setServer");

  std::vector<std::string> bound;
  for (SceneObject* root : engine.roots())
    for (const Button* b : root->get_components_in_children<Button>()) {
      // No frame has run since the load, so a button without a method name must already hold its
      // callback here. It stays out of the list compared below.
      if (b->on_click_method.empty()) {  // wired from code: the key binding rows
        EXPECT_TRUE(b->on_click) << b->object().name();
        continue;
      }
      EXPECT_TRUE(target_has(b->on_click_target, b->on_click_method)) << b->on_click_method;
      bound.push_back(b->on_click_method);
    }
  // Sorting makes the result independent of where buttons sit in the scene. The comparison is
  // exact, duplicates included, so adding, removing or renaming a bound button means editing the
  // list. Byte order puts capitals first, which is why "btnRate" comes last.
  std::sort(bound.begin(), bound.end());
  EXPECT_EQ(bound, (std::vector<std::string>{"Btn_Play", "Close", "Open", "ResetDefaults", "RoomCraft",
                                             "ToggleFullscreen", "ToggleMute", "btnRate"}));
}

// Loads the same scene twice in one engine: first with no life begun, then with a filled life
// record and a raised "pointmax". The first layout is the yardstick for the second.
TEST(ShippedLobby, SumsUpTheLastLifeAndTheBuildBudgetItEarnedOnceAMatchWasPlayed) {
  test::TempDir data;
  Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
  engine.attach(std::make_unique<SettingsStore>(data.path()));
  engine.attach(std::make_unique<UiSystem>());
  // Both helpers look the path up on every call, so they stay usable after the scene is reloaded,
  // and both return copies. The path must exist, as the result is dereferenced directly.
  auto text = [](const char* path) { return find_object(path)->get_component<Text>()->text; };
  auto rect = [](const char* path) { return find_object(path)->get_component<UiRect>()->rect(); };
  ASSERT_TRUE(engine.load_scene_now("room_name"));
  engine.frame(1.0f / 60.0f);
  EXPECT_EQ(find_object("Canvas/LastMatch/Box"), nullptr) << "shown with nothing played since launch";
  // The showcase fills its column, level with the side panel, until there is a summary to show.
  const Rect full = rect("Canvas/Showcase");
  EXPECT_EQ(full.y, rect("Canvas/Side").y);

  // A life begun at "pointmax" 3 with a kill and its step, then the room exit's point: 5 now.
  boxbots::begin_life(3);
  // A reference to the record itself, so the assignments below are what the next load sums up. The
  // blocks cut off are not set here and are expected to read 0.
  boxbots::LifeRecord& life = boxbots::life_record();
  life.kills = 1;
  life.score = 14;
  life.items = 4;
  life.shot_off = 2;
  // Shown as 1:15: 75 whole seconds are one minute and fifteen, and the half second is dropped.
  life.seconds_alive = 75.5f;
  // The gain is measured from the value given to begin_life: 5 - 3 = 2. The budget is 120 + 5 =
  // 125.
  settings().set_int("pointmax", 5);
  ASSERT_TRUE(engine.load_scene_now("room_name"));
  engine.frame(1.0f / 60.0f);
  ASSERT_NE(find_object("Canvas/LastMatch/Box"), nullptr);
  EXPECT_EQ(text("Canvas/LastMatch/Box/Life"),
            "1 kill · 14 score · 4 items · 1:15 alive\nBlocks shot off 2 · cut off 0");
  EXPECT_EQ(text("Canvas/LastMatch/Box/Budget"), "+2 build budget: 125");
  // Then the summary heads the column and the showcase, and the panel over it, start under it.
  const Rect summary = rect("Canvas/LastMatch");
  // The summary takes over the top edge the showcase had before. Screen y grows downwards, so
  // "under it" means a larger y. With the bottom edge unchanged, the showcase gives up height
  // instead of being pushed down the screen.
  EXPECT_EQ(summary.y, full.y);
  for (const char* below : {"Canvas/Showcase", "Canvas/Connecting"}) {
    EXPECT_GT(rect(below).y, summary.bottom()) << below;
    EXPECT_EQ(rect(below).bottom(), full.bottom()) << below;
  }
}

// The text compares two budgets, not two point counts, so points that do not move the budget are
// not announced as a gain.
TEST(MatchSummary, BudgetProgressFollowsTheEditorsBudget) {
  struct Case {
    std::int32_t before, now;
    const char* said;
  };
  // The budget is 120 plus the points, held between 120 and 1700. From 1579 to 1585 it goes from
  // 1699 to the cap, so six points show as +1. From 1700 to 1701 both ends are capped, and from -3
  // to 0 both are 120, so neither shows a gain.
  for (const Case& c :
       {Case{0, 1, "+1 build budget: 121"}, Case{0, 0, "Build budget: 120"}, Case{1579, 1585, "+1 build budget: 1700"},
        Case{1700, 1701, "Build budget: 1700"}, Case{-3, 0, "Build budget: 120"}})
    EXPECT_EQ(budget_progress(c.before, c.now), c.said) << c.before << " to " << c.now;
}

// Each case gets its own directory and engine, so no design leaks into the next. The list of
// expected blocks is built apart from the showcase, then compared with it index by index, in
// order.
TEST(ShippedLobby, TheShowcaseDrawsTheStoredDesignTurnedOrElseTheMatchsDefaultRobot) {
  using Block = DesignShowcase::Block;
  struct Case {
    const char* what;
    std::vector<design::StoredBlock> stored;  // none: no stored design
  };
  const auto entry = [](const char* name, float x, float y, float z) {
    design::StoredBlock b;
    b.name = name;
    b.position = Vec3(x, y, 0.0f);
    b.euler = Vec3(0.0f, 0.0f, z);
    return b;
  };
  std::vector<design::StoredBlock> wide;  // the whole width of the editor's grid
  // Cell 0 is left out because the core sits there. That makes 14 stored blocks across 15 cells,
  // which forces the showcase to fit its widest row into its area.
  for (int x = -7; x <= 7; ++x)
    if (x != 0) wide.push_back(entry("box1", static_cast<float>(x), 0.0f, 0.0f));
  const Case cases[] = {
      {"no stored design", {}},
      {"a stored design", {entry("gun1", 1, 0, 90), entry("jet2", -1, 0, 0), entry("armor1", 0, 1, 270)}},
      {"a design as wide as the grid", wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir data;
    Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
    engine.attach(std::make_unique<SettingsStore>(data.path()));
    engine.attach(std::make_unique<UiSystem>());
    // Written once the settings store is attached and before the scene loads. The empty case
    // writes nothing, which is what selects the default robot.
    if (!c.stored.empty()) design::write_record("slot0", c.stored);
    ASSERT_TRUE(engine.load_scene_now("room_name"));
    engine.frame(1.0f / 60.0f);
    const DesignShowcase* showcase = find_object("Canvas")->get_components_in_children<DesignShowcase>().front();
    ASSERT_NE(showcase, nullptr);

    // The core always comes first and is not part of a stored record, so stored block i is drawn
    // as image i + 1.
    std::vector<Block> expected{{"Player", 0, 0, 0.0f}};
    if (c.stored.empty()) {
      // What the match builds without a stored design: its scene's template robot.
      SceneObject& car = instantiate(*load_scene_object("room_game", "car1"), Vec3(0.0f), identity_rotation());
      // Positions are rounded because a plain cast would turn 0.9999 into cell 0. The stored
      // entries below hold whole numbers, so there a cast is enough.
      for (const Transform* t : car.transform().children())
        expected.push_back({t->object().name(), static_cast<int>(std::lround(t->local_position().x)),
                            static_cast<int>(std::lround(t->local_position().y)), t->local_euler_angles().z});
    } else {
      for (const design::StoredBlock& b : c.stored)
        expected.push_back({b.name, static_cast<int>(b.position.x), static_cast<int>(b.position.y), b.euler.z});
    }
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(showcase->blocks().size(), expected.size());
    const Rect area = showcase->object().get_component<UiRect>()->screen_rect();
    const Rect core = showcase->image(0)->get_component<UiRect>()->screen_rect();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(showcase->blocks()[i].name, expected[i].name);
      const SceneObject* image = showcase->image(i);
      ASSERT_NE(image, nullptr);
      const auto* look = image->get_component<SpriteImage>();
      // A plain difference, with no wrapping: the block stored at 270 has to report 270, not -90.
      EXPECT_NEAR(look->rotation, expected[i].turn, 1e-3f) << "drawn turned as it sits";
      const Rect r = image->get_component<UiRect>()->screen_rect();
      EXPECT_TRUE(r.x >= area.x - 0.5f && r.right() <= area.right() + 0.5f && r.y >= area.y - 0.5f &&
                  r.bottom() <= area.bottom() + 0.5f)
          << "inside the showcase";
      // One cell per unit: right is +x, up is +y.
      EXPECT_NEAR(r.x - core.x, static_cast<float>(expected[i].x) * core.w, 0.5f);
      // The subtraction is reversed because screen y grows downwards: a block at y = 1 has its top
      // edge one core height above the core's, giving +1 * core.h.
      EXPECT_NEAR(core.y - r.y, static_cast<float>(expected[i].y) * core.h, 0.5f);
    }
    // Converted to a string so that the text is compared and not the pointers. Index 1 is the
    // first stored entry, the gun turned by 90.
    if (std::string(c.what) == "a stored design") {
      const SceneObject& gun = *showcase->image(1);
      EXPECT_EQ(gun.get_component<SpriteImage>()->sprite, "block/gun_base");
      ASSERT_EQ(gun.transform().child_count(), 1u) << "the turret over its base";
      const auto* turret = gun.transform().child(0).object().get_component<SpriteImage>();
      EXPECT_EQ(turret->sprite, "block/gun_turret");
      // The turret is a separate image with its own rotation value, so it has to carry the gun's
      // 90 degrees as well as the base.
      EXPECT_NEAR(turret->rotation, 90.0f, 1e-3f);
      EXPECT_EQ(showcase->image(0)->get_component<SpriteImage>()->sprite, "block/core");
    }
  }
}

// Walks the names in scene::all through one engine, each load following the last. No frame is run
// in between, so bindings are checked just as loading leaves them. A new scene name in that list
// is covered without touching this test.
TEST(ShippedScenes, EverySceneTheGameLoadsByNameIsShippedAndLoads) {
  test::TempDir data;
  Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
  engine.attach(std::make_unique<SettingsStore>(data.path()));
  engine.attach(std::make_unique<UiSystem>());
  for (std::string_view name : scene::all) {
    SCOPED_TRACE(std::string(name));
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(BB_ASSETS_DIR) / "scenes" / (std::string(name) + ".json")));
    ASSERT_TRUE(engine.load_scene_now(name));
    // No control leads nowhere: every method a control names exists on its target.
    auto check = [](const Ref<SceneObject>& target, const std::string& method, const SceneObject& control) {
      // An empty name counts as "nothing bound" and passes, since a control may be wired from code
      // or not at all. A name with a null target still fails, through target_has.
      if (!method.empty()) {
        EXPECT_TRUE(target_has(target, method)) << control.name() << " -> " << method;
      }
    };
    for (SceneObject* root : engine.roots()) {
      for (const Button* b : root->get_components_in_children<Button>(true))
        check(b->on_click_target, b->on_click_method, b->object());
      for (const Slider* c : root->get_components_in_children<Slider>(true))
        check(c->on_change_target, c->on_change_method, c->object());
      for (const Dropdown* c : root->get_components_in_children<Dropdown>(true))
        check(c->on_change_target, c->on_change_method, c->object());
      // A text input has two independent bindings, one for changes and one for finishing, and
      // either may be empty.
      for (const TextInput* c : root->get_components_in_children<TextInput>(true)) {
        check(c->on_change_target, c->on_change_method, c->object());
        check(c->on_finish_target, c->on_finish_method, c->object());
      }
    }
  }
}

}  // namespace
}  // namespace bb

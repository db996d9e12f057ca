// The editor controller in the shipped editor scene: the build budget, opening with the stored
// design or the template robot, the palette per category with readable part names, and the save
// back to the lobby (which points out loose blocks once).

#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <set>

#include "design/scr_game_data.hpp"
#include "editor/part_sample.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/slider.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/editor/unwritable_folder.hpp"

namespace bb {
using namespace boxbots;
namespace {

using test::Cell;

struct EditorController : test::EditorFixture {};

TEST_F(EditorController, BudgetIsOneHundredTwentyPlusEarnedPointsCappedAt1700) {
  struct Case {
    bool has_pointmax;
    std::int32_t pointmax;
    int budget;
  };
  for (const Case& c : {Case{false, 0, 120}, Case{true, 0, 120}, Case{true, 100, 220}, Case{true, 1580, 1700},
                        Case{true, 1581, 1700}, Case{true, 5000, 1700}, Case{true, INT_MAX, 1700}}) {
    SCOPED_TRACE(c.pointmax);
    if (c.has_pointmax)
      store().set_int("pointmax", c.pointmax);
    else
      store().delete_key("pointmax");
    store().delete_key("exp");
    open();
    EXPECT_EQ(craft()->point_max, c.budget);
    EXPECT_TRUE(store().has_key("exp"));
    EXPECT_EQ(store().get_int("exp", -1), 0) << "the kill counter is created at 0";
    // A budget pushed over the cap from outside is brought back at the end of the frame.
    craft()->point_max = 4000;
    frame();
    EXPECT_EQ(craft()->point_max, 1700);
  }
  // A stored kill counter is left alone.
  store().set_int("exp", 7);
  open();
  EXPECT_EQ(store().get_int("exp"), 7);
}

TEST_F(EditorController, SpendingShowsAsSliderAndText) {
  store().set_int("pointmax", 15);  // budget 135
  store_design({{"box2", 1, 0, 0}, {"gun4", 2, 0, 0}});
  open();
  frame();
  EXPECT_EQ(craft()->point, 7);
  EXPECT_EQ(craft()->txt_point->text, "7/135");
  EXPECT_FLOAT_EQ(craft()->slider_point->value(), 7.0f / 135.0f);
  // Every 5 s the budget and the spending are taken again from the store and the blocks.
  store().set_int("pointmax", 30);
  craft()->point = 999;
  engine.run_for(4.9);
  EXPECT_EQ(craft()->point_max, 135);
  engine.run_for(0.2);
  EXPECT_EQ(craft()->point_max, 150);
  EXPECT_EQ(craft()->point, 7);
  frame();
  EXPECT_EQ(craft()->txt_point->text, "7/150");
}

TEST_F(EditorController, FirstOpeningBuildsTheTemplateRobotAndCountsIt) {
  LogCapture log;
  open();
  EXPECT_TRUE(log.contains("Re!!!"));
  EXPECT_EQ(log.count("Load:box1"), 0u);
  std::vector<Cell> expected;
  int total = 0;
  for (const Transform* child : craft()->Car1->children()) {
    const Vec3 p = child->local_position();
    expected.push_back({child->object().name(), static_cast<int>(p.x), static_cast<int>(p.y),
                        test::quarters_of(child->euler_angles().z)});
    total += part_value(*load_template(child->object().name()));
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(design(), expected);
  EXPECT_EQ(craft()->point, total);
  EXPECT_TRUE(ghost().object().active_self());
  EXPECT_FALSE(craft()->help->active_self());
  for (const Transform* b : box().children()) EXPECT_TRUE(b->object().get_component<boxbots::ScrBox>()->ToHero);
}

TEST_F(EditorController, StoredDesignOpensWithExactlyItsBlocksLoggingEachName) {
  const std::vector<Cell> three{{"jet2", -2, 0, 0}, {"armor1", 0, 1, 1}, {"gun3", 2, -1, 3}};
  store_design(three);
  // Stale entries of an older, longer design are never read.
  store().set_string(design::entry_key(3, "name"), "box1");
  LogCapture log;
  open();
  EXPECT_EQ(design(), three);
  std::vector<std::string> loads;
  for (const auto& line : log.lines())
    if (line.text.rfind("Load:", 0) == 0) loads.push_back(line.text);
  EXPECT_EQ(loads, (std::vector<std::string>{"Load:jet2", "Load:armor1", "Load:gun3"}));
  frame();
  EXPECT_EQ(craft()->point, 3 + 2 + 3);
}

TEST_F(EditorController, OpeningLeavesOutEntriesItCannotShowAndSaysSo) {
  // No template; outside the grid; on the core; on a cell already taken.
  store_design({{"box1", 1, 0, 0},
                {"nothing", 2, 0, 0},
                {"box1", 30, 0, 0},
                {"box2", 0, 0, 0},
                {"box3", 1, 0, 0},
                {"box4", 0, -5, 0}});
  store().set_string(design::entry_key(1, "name"), "");
  LogCapture log;
  open();
  EXPECT_TRUE(log.contains_substring("skipped: no part template"));
  EXPECT_EQ(design(), (std::vector<Cell>{{"box1", 1, 0, 0}, {"box4", 0, -5, 0}}));
  EXPECT_NE(craft()->txt_message->text.find("3 blocks"), std::string::npos) << craft()->txt_message->text;
  frame();
  EXPECT_EQ(craft()->point, 2) << "what was left out is not counted";
  EXPECT_EQ(design::stored_count(), 6) << "the stored record is only replaced by a save";
}

TEST_F(EditorController, PaletteShowsEachCategoryWithValuesAndPictures) {
  open();
  const Scr_GameData* catalogue = Scr_GameData::In();
  ASSERT_NE(catalogue, nullptr);
  for (int category : {2, 0, 3, 1, 2}) {
    SCOPED_TRACE(category);
    craft()->getItemCraft(category);
    frame();  // the buttons of the previous category are gone at the end of the frame
    std::vector<std::string> offered;
    for (const Transform* t : craft()->tranform_inven->children()) {
      const auto* b = t->object().get_component<ScrBtnBox>();
      ASSERT_NE(b, nullptr);
      offered.push_back(b->item_obj.path());
      const SceneObject& part = part_sample(*b->item_obj.get());
      const SpriteRenderer* look = own_sprite(part);
      ASSERT_NE(look, nullptr) << "every catalogue entry carries its picture on its root";
      EXPECT_EQ(b->item_img->sprite, look->sprite()->name);
      EXPECT_EQ(b->item_point->text, std::to_string(part.get_component<boxbots::ScrBox>()->point));
      const Transform* overlay = t->find("overlay");
      EXPECT_EQ(overlay != nullptr, category == 2) << "only guns get a second image";
      if (overlay) {
        EXPECT_EQ(overlay->object().get_component<SpriteImage>()->sprite, "block/gun_turret");
        EXPECT_TRUE(overlay->object().get_component<SpriteImage>()->keep_aspect);
      }
    }
    std::vector<std::string> listed;
    for (const TemplateRef& t : catalogue->items(category)) listed.push_back(t.path());
    EXPECT_EQ(offered, listed);
  }
  craft()->getItemCraft(4);
  frame();
  EXPECT_EQ(craft()->tranform_inven->child_count(), 0u) << "an unknown category empties the palette";
}

TEST_F(EditorController, PressingAPaletteButtonSelectsThePartAndDressesTheGhost) {
  open();
  const Vec3 at = ghost().position();
  choose("gun2");
  EXPECT_EQ(panel()->item_obj.path(), "gun2");
  const auto* look = ghost().object().get_component<SpriteRenderer>();
  EXPECT_EQ(look->sprite()->name, "block/gun_base");
  const SceneObject& overlay = ghost().child(0).object();
  EXPECT_TRUE(overlay.active_self());
  EXPECT_EQ(overlay.get_component<SpriteRenderer>()->sprite()->name, "block/gun_turret");
  choose("jet3");
  EXPECT_EQ(look->sprite()->name, "block/jet_rear");
  EXPECT_FALSE(overlay.active_self()) << "a jet has no overlay";
  EXPECT_EQ(ghost().position(), at) << "selection keeps the ghost where it is";
}

// Every block fits the budget exactly or not at all; the record only changes on a save that fits.
TEST_F(EditorController, SaveWritesTheDesignWhenItFitsTheBudgetAndReturnsToTheLobby) {
  struct Case {
    std::int32_t pointmax;  // budget 120 + this
    bool saved;
  };
  // The template robot costs 24: a budget of 24 fits exactly, 23 does not.
  for (const Case& c : {Case{-96, true}, Case{-97, false}, Case{0, true}}) {
    SCOPED_TRACE(c.pointmax);
    store().set_int("slot0", 0);
    store().set_int("pointmax", c.pointmax);
    open();
    ASSERT_EQ(craft()->point, 24);
    const std::vector<Cell> on_screen = design();
    craft()->Play_Save();
    frame();
    if (c.saved) {
      EXPECT_EQ(scene_name(), "room_name");
      EXPECT_EQ(stored(), on_screen);
    } else {
      EXPECT_EQ(scene_name(), "room_craft");
      EXPECT_EQ(design::stored_count(), 0) << "nothing written";
      EXPECT_TRUE(craft()->txt_message->text.empty()) << "refused without a message";
    }
  }
}

TEST_F(EditorController, SaveWithLooseBlocksAsksOnceThenSaves) {
  struct Case {
    std::vector<Cell> design;
    const char* told;  // null: saved at once
  };
  // jet3 links only through its right side: at (2, 0) it faces away from the box at (1, 0).
  const Case cases[] = {
      {{{"box1", 1, 0, 0}, {"jet3", 2, 0, 0}}, "1 block is not linked to the core"},
      {{{"box1", 1, 0, 0}, {"jet3", 2, 0, 0}, {"box1", 5, 5, 0}}, "2 blocks are not linked to the core"},
      {{{"box1", 1, 0, 0}, {"jet3", 2, 0, 2}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told ? c.told : "all linked");
    store().set_int("slot0", 0);
    open();
    // The design as the player built it, then saved.
    panel()->apply_design(stored_blocks(c.design));
    frame();
    craft()->Play_Save();
    frame();
    if (c.told) {
      ASSERT_EQ(scene_name(), "room_craft") << "the first SAVE asks";
      EXPECT_EQ(craft()->txt_message->text.rfind(c.told, 0), 0u) << craft()->txt_message->text;
      EXPECT_EQ(design::stored_count(), 0) << "nothing written yet";
      craft()->Play_Save();
      frame();
    }
    EXPECT_EQ(scene_name(), "room_name");
    EXPECT_EQ(stored(), c.design);
  }
}

TEST_F(EditorController, EveryCataloguePartHasAReadableName) {
  open();
  std::set<std::string> seen;
  for (int category = 0; category < 4; ++category)
    for (const TemplateRef& entry : Scr_GameData::In()->items(category)) {
      const std::string title = part_title(*entry.get());
      EXPECT_FALSE(title.empty()) << entry.path();
      EXPECT_NE(title, entry.path()) << "the template's own name is no name for a player";
      EXPECT_TRUE(seen.insert(title).second) << title << " names two parts";
    }
}

TEST_F(EditorController, SaveOverTheBudgetLeavesTheStoredRecordWhole) {
  const std::vector<Cell> before{{"gun4", 1, 0, 0}, {"armor2", 0, 1, 1}};
  store_design(before);
  open();
  choose("box1");
  place_at(-1, 0);
  ASSERT_EQ(craft()->point, 10);
  // The budget the save reads from the store has shrunk to 9 since the editor opened.
  store().set_int("pointmax", -111);
  craft()->Play_Save();
  frame();
  EXPECT_EQ(scene_name(), "room_craft");
  EXPECT_EQ(stored(), before);
  store().set_int("pointmax", -110);
  craft()->Play_Save();
  frame();
  EXPECT_EQ(scene_name(), "room_name");
  EXPECT_EQ(stored(), (std::vector<Cell>{{"box1", -1, 0, 0}, {"gun4", 1, 0, 0}, {"armor2", 0, 1, 1}}));
}

TEST_F(EditorController, SaveThatTheStoreDoesNotKeepTellsThePlayerAndStays) {
  store_design({{"box1", 1, 0, 0}});
  open();
  place_at(3, 3);  // no part selected: nothing placed
  choose("box2");
  place_at(-1, 0);
  // The disk refuses every write of the design from now on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((engine.data_dir() / "settings.db").string().c_str(), &db), SQLITE_OK);
  const char* refuse =
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON settings WHEN NEW.key LIKE 'slot0%' BEGIN SELECT RAISE(ABORT, "
      "'full'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON settings WHEN NEW.key LIKE 'slot0%' BEGIN SELECT RAISE(ABORT, "
      "'full'); END;";
  ASSERT_EQ(sqlite3_exec(db, refuse, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  LogCapture log;
  craft()->Play_Save();
  frame();
  EXPECT_EQ(scene_name(), "room_craft");
  EXPECT_NE(craft()->txt_message->text.find("Save failed"), std::string::npos);
  EXPECT_EQ(stored(), (std::vector<Cell>{{"box1", 1, 0, 0}})) << "the old design is whole";
}

TEST_F(EditorController, SaveOnAStoreThatCannotBeWrittenTellsThePlayerAndStays) {
  // A data folder whose store file can be read but not written: the game runs on a copy in
  // memory, which would read back as saved.
  test::UnwritableFolder other;
  SettingsStore unwritable(other.path());  // the thread's store from here on
  ASSERT_FALSE(unwritable.persistent());
  open();
  choose("box2");
  place_at(-1, 0);
  craft()->Play_Save();
  frame();
  EXPECT_EQ(scene_name(), "room_craft");
  EXPECT_NE(craft()->txt_message->text.find("Save failed"), std::string::npos);
}

TEST_F(EditorController, ShippedSceneIsWiredAndEveryButtonReachesItsMethod) {
  open();
  const Scr_InventoryCraft* c = craft();
  EXPECT_TRUE(c->slider_point && c->txt_point && c->ghost && c->hero && c->tranform_inven && c->Car1 && c->help &&
              c->txt_message && c->slots);
  EXPECT_TRUE(c->hero->object().compare_tag("Player"));
  EXPECT_NE(panel()->img_showitem, nullptr);
  EXPECT_NE(panel()->img_showitem2, nullptr);
  int buttons = 0;
  for (SceneObject* root : engine->roots())
    for (const Button* b : root->get_components_in_children<Button>()) {
      ++buttons;
      if (b->on_click_method.empty()) {
        EXPECT_TRUE(b->on_click) << b->object().name() << " does nothing";
        continue;
      }
      bool found = false;
      if (b->on_click_target)
        for (const auto& comp : b->on_click_target->components())
          found = found || comp->type().method(b->on_click_method);
      EXPECT_TRUE(found) << b->object().name() << " -> " << b->on_click_method;
    }
  EXPECT_GE(buttons, 20);
}

}  // namespace
}  // namespace bb

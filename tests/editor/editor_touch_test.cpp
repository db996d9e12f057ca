// Touch editing in the shipped editor scene: the snapping rule, drags over the editing panel,
// the preview, Place with its budget test and what it tells the player, Delete, Rotate and how
// the ghost shows it, the child order by distance, and the click on a cell.

#include <SDL2/SDL.h>

#include <algorithm>
#include <limits>

#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/text_input.hpp"
#include "platform/ui/ui_rect.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace bb {
using namespace boxbots;
namespace {

using test::Cell;

TEST(SnappingRule, NearestWholeNumberWithHalvesToTheEvenNeighbour) {
  struct Case {
    float in;
    float out;
  };
  for (const Case& c : {Case{2.5f, 2.0f}, Case{3.5f, 4.0f}, Case{-2.5f, -2.0f}, Case{-3.5f, -4.0f}, Case{1.49f, 1.0f},
                        Case{-1.6f, -2.0f}, Case{0.5f, 0.0f}, Case{1.5f, 2.0f}, Case{-0.5f, 0.0f}, Case{0.0f, 0.0f},
                        Case{4.25f, 4.0f}, Case{-0.4f, 0.0f}, Case{6.125f, 6.0f}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Scr_Mobile_Tud::RoundToNearestHalfSaferUP2(c.in), c.out);
  }
  EXPECT_TRUE(std::isnan(Scr_Mobile_Tud::RoundToNearestHalfSaferUP2(std::numeric_limits<float>::quiet_NaN())));
}

struct TouchEditing : test::EditorFixture {
  // Pointer positions as the window gives them: pixels from the top-left.
  void press(Vec2 at) { ui().route(PointerEvent{0, PointerPhase::pressed, at, true}); }
  void drag(Vec2 to) { ui().route(PointerEvent{0, PointerPhase::moved, to, true}); }
  void release(Vec2 at, std::int64_t id = 0) { ui().route(PointerEvent{id, PointerPhase::released, at, false}); }
  static Vec2 ghost_cell() { return {ghost().position().x, ghost().position().y}; }
  // Where a world cell shows on screen, from the top-left.
  static Vec2 on_screen(int x, int y) {
    const Vec3 s = Camera::main()->world_to_screen_point(Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    return {s.x, screen_size().y - s.y};
  }
  const Vec2 middle{600.0f, 400.0f};  // over the editing panel
};

TEST_F(TouchEditing, DragMovesTheGhostACellPer32PixelsOverTheGrid) {
  struct Step {
    Vec2 to;     // relative to the press, pixels, y down
    Vec2 ghost;  // afterwards
  };
  struct Case {
    const char* what;
    Vec2 start;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"20 px does nothing; 40 px moves 1.25, snapped to 1, and drops the rest",
       {3, 0},
       {{{20, 0}, {3, 0}}, {{40, 0}, {4, 0}}, {{60, 0}, {4, 0}}, {{73, 0}, {5, 0}}}},
      {"one event of 100 px moves 3 cells", {3, 0}, {{{100, 0}, {6, 0}}}},
      {"up on the screen is up in the world", {3, 0}, {{{0, -64}, {3, 2}}, {{-70, 0}, {1, 0}}}},
      {"a candidate outside the grid leaves the ghost, the anchor still moves",
       {6, 4},
       {{{40, 0}, {7, 4}}, {{80, 0}, {7, 4}}, {{80, -40}, {7, 5}}, {{80, -80}, {7, 5}}}},
      {"a long drag walks cell by cell",
       {-7, -5},
       {{{33, -33}, {-6, -4}}, {{66, -33}, {-5, -4}}, {{99, -66}, {-4, -3}}}},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_ghost(static_cast<int>(c.start.x), static_cast<int>(c.start.y));
    press(middle);
    for (const Step& s : c.steps) {
      drag(middle + s.to);
      EXPECT_EQ(ghost_cell(), s.ghost) << "after " << s.to.x << "," << s.to.y;
      EXPECT_EQ(ghost().position().z, 0.0f);
    }
    release(middle);
  }
}

TEST_F(TouchEditing, PreviewShowsTheBlockUnderTheGhostAfterADrag) {
  store_design({{"gun1", 2, 0, 0}, {"box2", 3, 0, 0}});
  open();
  put_ghost(1, 0);
  press(middle);
  drag(middle + Vec2(40, 0));  // onto the gun
  ASSERT_EQ(ghost_cell(), Vec2(2, 0));
  EXPECT_TRUE(panel()->img_showitem->object().active_self());
  EXPECT_EQ(panel()->img_showitem->sprite, "block/gun_base");
  EXPECT_TRUE(panel()->img_showitem2->object().active_self());
  EXPECT_EQ(panel()->img_showitem2->sprite, "block/gun_turret");
  drag(middle + Vec2(80, 0));  // the body block has no overlay
  EXPECT_EQ(panel()->img_showitem->sprite, "block/box");
  EXPECT_FALSE(panel()->img_showitem2->object().active_self());
  drag(middle + Vec2(120, 0));  // nothing there
  EXPECT_FALSE(panel()->img_showitem->object().active_self());
  EXPECT_FALSE(panel()->img_showitem2->object().active_self());
}

TEST_F(TouchEditing, PlaceTestsTheBudgetBeforeTheReplacedBlockIsRefunded) {
  struct Case {
    const char* what;
    const char* old_part;  // on the cell, or null
    const char* selected;  // null: nothing selected
    int point, point_max;
    bool placed;
    int point_in_frame;  // right after Place
    int point_after;     // after the end of the frame
  };
  // armor2 is worth 4 and gun4 5; box1 1.
  for (const Case& c :
       {Case{"replaced within the budget", "armor2", "armor2", 100, 104, true, 104, 100},
        Case{"over the budget: the old block goes all the same", "armor2", "gun4", 100, 104, false, 100, 96},
        Case{"empty cell at the budget", nullptr, "box1", 100, 101, true, 101, 101},
        Case{"empty cell over the budget", nullptr, "box1", 100, 100, false, 100, 100},
        Case{"nothing selected: only the delete step runs", "armor2", nullptr, 100, 200, false, 100, 96},
        Case{"the core's cell takes no block", "core", "box1", 100, 200, false, 100, 100}}) {
    SCOPED_TRACE(c.what);
    const bool on_core = c.old_part && std::string(c.old_part) == "core";
    if (c.old_part && !on_core)
      store_design({{"box1", 1, 0, 0}, {c.old_part, 2, 0, 0}});
    else
      store_design({{"box1", 1, 0, 0}});
    open();
    if (c.selected) choose(c.selected);
    frame();
    craft()->point = c.point;
    craft()->point_max = c.point_max;
    LogCapture log;
    place_at(on_core ? 0 : 2, 0);
    EXPECT_EQ(craft()->point, c.point_in_frame);
    EXPECT_TRUE(log.contains("hit2Dborder"));
    if (c.selected) {
      EXPECT_TRUE(log.contains(c.selected));
    }
    frame();
    EXPECT_EQ(craft()->point, c.point_after);
    std::vector<Cell> expected{{"box1", 1, 0, 0}};
    if (c.placed) expected.push_back({c.selected, 2, 0, 0});
    EXPECT_EQ(design(), expected);
    if (on_core) {
      EXPECT_NE(find_with_tag("Player"), nullptr);
    }
  }
}

TEST_F(TouchEditing, PlaceSaysWhyItPlacedNothingAndWhenTheBlockIsNotLinked) {
  // armor2 is worth 4, gun4 5, box1 1; jet3 links only through its right side.
  struct Case {
    const char* what;
    const char* old_part;  // at (2, 0), or null
    const char* selected;  // null: nothing selected
    int point, point_max;
    Vec2 at;
    int quarters;      // turns of the ghost, counter-clockwise
    std::string told;  // the start of the message; empty: none
  };
  const Case cases[] = {
      {"nothing selected", nullptr, nullptr, 2, 200, {2, 0}, 0, "Pick a part"},
      {"the core's cell", nullptr, "box1", 2, 200, {0, 0}, 0, "The core's cell takes no other block"},
      {"over the budget", nullptr, "gun4", 100, 103, {2, 0}, 0, "Over the budget: Long gun costs 5 and 3 is left"},
      {"a replacement that fits once the old block is refunded",
       "armor2",
       "gun4",
       100,
       104,
       {2, 0},
       0,
       "A replacement needs room for both blocks"},
      {"a replacement that does not fit either way",
       "armor2",
       "gun4",
       100,
       100,
       {2, 0},
       0,
       "Over the budget: Long gun costs 5 and 4 is left"},
      {"placed but not linked", nullptr, "jet3", 2, 200, {2, 0}, 0, "Turbo jet is not linked to the core"},
      {"placed and linked", nullptr, "jet3", 2, 200, {2, 0}, 2, ""},
      {"placed and linked on an empty cell", nullptr, "box1", 2, 200, {2, 0}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.old_part)
      store_design({{"box1", 1, 0, 0}, {c.old_part, 2, 0, 0}});
    else
      store_design({{"box1", 1, 0, 0}});
    open();
    if (c.selected) choose(c.selected);
    for (int q = 0; q < (4 - c.quarters) % 4; ++q) panel()->btnRot();
    frame();
    craft()->point = c.point;
    craft()->point_max = c.point_max;
    place_at(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    const std::string& told = craft()->txt_message->text;
    if (c.told.empty()) {
      EXPECT_EQ(told, "");
    } else {
      EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
    }
  }
}

TEST_F(TouchEditing, ThePreviewFollowsEveryEditAndNamesTheBlock) {
  store_design({{"gun1", 1, 0, 0}});
  open();
  put_ghost(2, 0);
  panel()->step_ghost(-1, 0);  // onto the gun
  ASSERT_EQ(ghost_cell(), Vec2(1, 0));
  EXPECT_TRUE(panel()->img_showitem->object().active_self());
  EXPECT_EQ(panel()->txt_under->text, "Blaster");
  panel()->btnDele();
  EXPECT_FALSE(panel()->img_showitem->object().active_self()) << "a deleted block leaves the preview at once";
  EXPECT_FALSE(panel()->img_showitem2->object().active_self());
  EXPECT_EQ(panel()->txt_under->text, "");
  frame();
  panel()->Btn_Undo();
  EXPECT_EQ(panel()->txt_under->text, "Blaster");
  choose("box2");
  panel()->btnCraft();  // replaces the gun
  EXPECT_EQ(panel()->img_showitem->sprite, "block/box");
  EXPECT_FALSE(panel()->img_showitem2->object().active_self());
  EXPECT_EQ(panel()->txt_under->text, "Steel block");
  frame();
  EXPECT_EQ(panel()->txt_selected->text.rfind("Steel block", 0), 0u) << panel()->txt_selected->text;
  panel()->step_ghost(-1, 0);
  EXPECT_EQ(panel()->txt_under->text, "Core");
}

TEST_F(TouchEditing, DeleteLeavesTheCoreAndEmptyCellsAndRefundsAtTheEndOfTheFrame) {
  store_design({{"box2", 1, 0, 0}, {"jet1", -1, 0, 0}});
  open();
  frame();
  ASSERT_EQ(craft()->point, 4);
  struct Case {
    Vec2 at;
    std::vector<Cell> left;
    int point;
  };
  for (const Case& c :
       {Case{{0, 0}, {{"box2", 1, 0, 0}, {"jet1", -1, 0, 0}}, 4},
        Case{{3, 3}, {{"box2", 1, 0, 0}, {"jet1", -1, 0, 0}}, 4}, Case{{1, 0}, {{"jet1", -1, 0, 0}}, 2}}) {
    put_ghost(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    panel()->btnDele();
    EXPECT_EQ(design(), c.left);
    frame();
    EXPECT_EQ(craft()->point, c.point);
  }
  EXPECT_NE(find_with_tag("Player"), nullptr);
}

TEST_F(TouchEditing, RotateTurnsTheGhostAQuarterClockwiseAndPlacedBlocksTakeIt) {
  open();
  choose("armor1");
  const Quat first = ghost().rotation();
  for (int turns = 1; turns <= 4; ++turns) {
    panel()->btnRot();
    EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), (4 - turns) % 4) << turns;
    place_at(turns + 1, 3);
  }
  EXPECT_NEAR(std::abs(glm::dot(ghost().rotation(), first)), 1.0f, 1e-5f) << "four turns come back";
  std::vector<Cell> placed;
  for (const Cell& c : design())
    if (c.y == 3) placed.push_back(c);
  std::sort(placed.begin(), placed.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
  EXPECT_EQ(placed,
            (std::vector<Cell>{{"armor1", 2, 3, 3}, {"armor1", 3, 3, 2}, {"armor1", 4, 3, 1}, {"armor1", 5, 3, 0}}));
}

TEST_F(TouchEditing, TheGhostShowsItsTurnAndStartsUnturnedInAnotherCategory) {
  open();
  const Transform* facing = ghost().find("facing");
  ASSERT_NE(facing, nullptr);
  EXPECT_TRUE(facing->object().active_in_hierarchy());
  const auto facing_way = [&] {
    const Vec3 d = facing->position() - ghost().position();
    return Vec2(std::round(d.x / glm::length(d)), std::round(d.y / glm::length(d)));
  };
  EXPECT_EQ(facing_way(), Vec2(1, 0)) << "unturned, a part faces the robot's front";
  choose("jet2");
  panel()->btnRot();
  EXPECT_EQ(facing_way(), Vec2(0, -1)) << "a quarter clockwise";
  panel()->btnRot();
  EXPECT_EQ(facing_way(), Vec2(-1, 0));
  craft()->getItemCraft(1);  // the same category: the turn stays
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 2);
  craft()->getItemCraft(2);
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 0) << "another kind of part starts unturned";
  EXPECT_EQ(facing_way(), Vec2(1, 0));
}

TEST_F(TouchEditing, NewBlocksGoInTheChildOrderByTheirDistanceToTheCore) {
  struct Case {
    int blocks_before;  // plain blocks at the bottom row, far away
    Vec2 at;
    std::size_t index;
  };
  // Distances: (1, 0) is 1 -> 0; (5, 3) is 5.83 -> 4, or last with fewer children; (0, 2) is 2 -> 1.
  for (const Case& c : {Case{3, {1, 0}, 0}, Case{6, {5, 3}, 4}, Case{2, {5, 3}, 2}, Case{3, {0, 2}, 1}}) {
    SCOPED_TRACE(c.blocks_before);
    std::vector<Cell> row;
    for (int i = 0; i < c.blocks_before; ++i) row.push_back({"box1", i - 6, -5, 0});
    store_design(row);
    open();
    choose("jet4");
    place_at(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    const std::vector<Cell> now = design();
    ASSERT_EQ(now.size(), row.size() + 1);
    EXPECT_EQ(now[c.index], (Cell{"jet4", static_cast<int>(c.at.x), static_cast<int>(c.at.y), 0}));
    EXPECT_TRUE(box().child(c.index).object().get_component<boxbots::ScrBox>()->ToHero);
  }
}

TEST_F(TouchEditing, AMouseClickOnACellMovesTheGhostThereAndADragDoesNot) {
  open();
  put_ghost(3, 0);
  const Vec2 cell = on_screen(-4, 2);
  ui().route(PointerEvent{mouse_pointer_id, PointerPhase::pressed, cell, true});
  release(cell, mouse_pointer_id);
  EXPECT_EQ(ghost_cell(), Vec2(-4, 2));
  // Off the grid (but over the panel): the ghost stays.
  const Vec2 outside = on_screen(-9, 2);
  ui().route(PointerEvent{mouse_pointer_id, PointerPhase::pressed, outside, true});
  release(outside, mouse_pointer_id);
  EXPECT_EQ(ghost_cell(), Vec2(-4, 2));
  // A drag that took a step is not a click; a finger's tap is not either.
  ui().route(PointerEvent{mouse_pointer_id, PointerPhase::pressed, cell, true});
  ui().route(PointerEvent{mouse_pointer_id, PointerPhase::moved, cell + Vec2(40, 0), true});
  release(on_screen(5, 4), mouse_pointer_id);
  EXPECT_EQ(ghost_cell(), Vec2(-3, 2));
  press(on_screen(1, 1));
  release(on_screen(1, 1));
  EXPECT_EQ(ghost_cell(), Vec2(-3, 2));
}

TEST_F(TouchEditing, TheWholeGridStaysInsideTheEditingPanelOnAnyScreen) {
  struct Restore {
    ~Restore() { set_headless_screen_size(Vec2(1280, 720)); }
  } restore;
  for (const Vec2 size : {Vec2(1280, 720), Vec2(1024, 768), Vec2(800, 1000), Vec2(2560, 1080)}) {
    SCOPED_TRACE(size.x);
    set_headless_screen_size(size);
    open();
    frame();
    const Rect panel_rect = panel()->object().get_component<UiRect>()->screen_rect();
    for (const Vec2 corner : {Vec2(-7.5f, 5.5f), Vec2(7.5f, -5.5f)}) {
      const Vec3 s = Camera::main()->world_to_screen_point(Vec3(corner, 0.0f));
      const Vec2 p(s.x, screen_size().y - s.y);
      EXPECT_GE(p.x, panel_rect.x - 1.0f);
      EXPECT_LE(p.x, panel_rect.x + panel_rect.w + 1.0f);
      EXPECT_GE(p.y, panel_rect.y - 1.0f);
      EXPECT_LE(p.y, panel_rect.y + panel_rect.h + 1.0f);
    }
    // And it is not lost in a corner: the core sits at the panel's centre.
    const Vec3 core = Camera::main()->world_to_screen_point(Vec3(0.0f));
    EXPECT_NEAR(core.x, panel_rect.x + panel_rect.w / 2, 1.0f);
    EXPECT_NEAR(screen_size().y - core.y, panel_rect.y + panel_rect.h / 2, 1.0f);
  }
}

TEST_F(TouchEditing, TheCellUnderTheMouseIsLitAndKeysReachTheEditor) {
  open();
  Input in;  // this thread's input, fed with window events as the window would
  in.set_screen_size(screen_size(), screen_size());
  const auto move_mouse = [&](Vec2 to) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(to.x);
    e.motion.y = static_cast<int>(to.y);
    in.handle_event(e);
    frame();
    in.end_frame();
  };
  SceneObject& hover = *panel()->hover;
  move_mouse(on_screen(-4, 2));
  EXPECT_TRUE(hover.active_self());
  EXPECT_EQ(hover.transform().position(), Vec3(-4, 2, 0));
  move_mouse(on_screen(-9, 2));  // over the panel, off the grid
  EXPECT_FALSE(hover.active_self());
  move_mouse({5.0f, 5.0f});  // over the top bar
  EXPECT_FALSE(hover.active_self());

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_r;
  in.handle_event(key);
  frame();
  in.end_frame();
  frame();
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 3) << "one R, one quarter turn";

  // Keys typed into a text field, and the Enter that ends the edit, do not edit the robot.
  choose("box1");
  const auto blocks = design();
  find_object("Canvas/SlotName")->get_component<TextInput>()->focus();
  frame();
  for (SDL_Keycode k : {SDLK_r, SDLK_DELETE, SDLK_RETURN}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    in.handle_event(e);
    frame();
    in.end_frame();
  }
  frame();
  EXPECT_EQ(TextInput::focused_field(), nullptr);
  EXPECT_EQ(design(), blocks);
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 3);
}

}  // namespace
}  // namespace bb

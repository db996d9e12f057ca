// What builders expect beyond the touch rules: links and weak points, live stats, undo and redo,
// mirror mode, share codes, design slots and the keyboard.

#include <functional>
#include <limits>

#include "editor/design_links.hpp"
#include "editor/design_readout.hpp"
#include "editor/design_slots.hpp"
#include "editor/editor_keyboard.hpp"
#include "editor/share_code.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/text_input.hpp"
#include "platform/ui/ui_rect.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace bb {
using namespace boxbots;
namespace {

using boxbots::type_dir;
using test::Cell;

// Checks link analysis and share codes as plain function calls, and the rest through the real
// editor scene. The scene tests write a design into the store, open the editor, act through the
// panel, slots or keyboard component, and compare what is on screen with what is stored. Blocks
// are compared as cells in child order, so expected lists depend on the order of placing unless a
// test sorts them. Totals, palette and scene changes are read after a frame has run, so the frame
// calls between an action and its check matter.
TEST(DesignLinks, SidesTurnWithTheBlock) {
  struct Case {
    std::vector<type_dir> sides;
    float z;
    std::uint8_t bits;  // up 1, down 2, right 4, left 8
  };
  // Turns are counter-clockwise: up at 90 degrees points left, which is bit 8, and right with up
  // at 180 become left and down, 8 | 2 = 10. The 269.99 case needs rounding to the nearest
  // quarter; cutting down to 180 would give down, 2, instead of right, 4.
  for (const Case& c : {Case{{type_dir::up}, 0.0f, 1}, Case{{type_dir::up}, 90.0f, 8}, Case{{type_dir::up}, 270.0f, 4},
                        Case{{type_dir::left}, 90.0f, 2}, Case{{type_dir::right, type_dir::up}, 180.0f, 8 | 2},
                        Case{{type_dir::up}, 269.99f, 4}, Case{{}, 0.0f, 0}}) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(design::world_sides(c.sides, c.z), c.bits);
  }
}

TEST(DesignLinks, BlocksStayOnlyThroughSidesThatPointAtEachOther) {
  constexpr std::uint8_t all = 15, up = 1, down = 2, right = 4, left = 8;
  struct Case {
    const char* what;
    // Each entry is a cell's x and y with its sides already turned into world bits, as world_sides
    // returns them.
    std::vector<design::LinkBlock> blocks;  // [0] is the core
    // Both expected lists run parallel to the blocks, core included. The core counts as attached
    // and is not reported as a cut point, even in the chain where everything hangs on it.
    std::vector<bool> attached;
    std::vector<bool> cut;
  };
  // A link needs two cells that share an edge and a side bit on each of the two facing edges. In
  // the strut case the block at (0,1) has only up and down, so it holds to the core below it, but
  // the block at (1,1) finds no right side to join and stays loose. In the ring, taking out one
  // block leaves the others a way round to the core, so none is a cut point.
  const std::vector<Case> cases{
      {"a block whose side faces the core", {{0, 0, all}, {1, 0, left}}, {true, true}, {false, false}},
      {"a block whose only side faces away", {{0, 0, all}, {1, 0, right}}, {true, false}, {false, false}},
      {"the core's side must face the block too", {{0, 0, up}, {1, 0, left}}, {true, false}, {false, false}},
      {"a corner is no link", {{0, 0, all}, {1, 1, all}}, {true, false}, {false, false}},
      {"a chain stays; its middle is a cut point",
       {{0, 0, all}, {1, 0, all}, {2, 0, left}},
       {true, true, true},
       {false, true, false}},
      {"a ring has no cut point",
       {{0, 0, all}, {1, 0, all}, {1, 1, all}, {0, 1, all}},
       {true, true, true, true},
       {false, false, false, false}},
      {"a strut links along one axis only",
       {{0, 0, all}, {0, 1, up | down}, {1, 1, all}},
       {true, true, false},
       {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const design::LinkReport r = design::analyse_links(c.blocks);
    EXPECT_EQ(r.attached, c.attached);
    EXPECT_EQ(r.cut, c.cut);
  }
}

struct EditorExtras : test::EditorFixture {
  static DesignReadout& readout() { return *find_object("Readout")->get_component<DesignReadout>(); }
  static DesignSlots& slots() { return *craft()->slots; }
  // Searches every root of the current scene and returns the first button wired to that method
  // name, or null. Call it again after a scene change, since the buttons belong to the scene that
  // was open.
  static Button* button_calling(const std::string& method) {
    for (SceneObject* root : Engine::current().roots())
      for (Button* b : root->get_components_in_children<Button>())
        if (b->on_click_method == method) return b;
    return nullptr;
  }
};

TEST_F(EditorExtras, StatsCountWhatStaysOnAndMarkWeakPoints) {
  // jet2 links to the core through its right side, the blaster hangs on the body block, the
  // plate far away is loose.
  store_design({{"box1", 1, 0, 0}, {"jet2", -1, 0, 0}, {"gun1", 2, 0, 0}, {"armor1", 5, 4, 0}});
  open();
  frame();
  const DesignStats& s = readout().stats();
  // Only attached blocks count towards speed, turn and hp. The loose plate would take another 0.2
  // off the speed, as the check after it is moved shows.
  EXPECT_NEAR(s.speed, 4.0f + 0.0f + 1.8f - 0.1f, 1e-4f);
  EXPECT_NEAR(s.turn, 2.0f + 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(s.hp, 30.0f + 10.0f + 8.0f + 6.0f);
  EXPECT_EQ(s.guns, 1);
  EXPECT_NEAR(s.dps, 3.0f / 0.4f, 1e-4f) << "the blaster's damage per reload";
  // Blocks and points, unlike the driving stats, include the loose plate: four blocks costing 1 +
  // 3 + 2 + 2 = 8. The core is in neither figure.
  EXPECT_EQ(s.blocks, 4);
  EXPECT_EQ(s.loose, 1);
  EXPECT_EQ(s.spent, 1 + 3 + 2 + 2);
  // One mark for each block in child order: 0 is none, 1 is loose, 2 is a cut point. Cut points
  // stay unmarked until Btn_Cuts turns them on.
  EXPECT_EQ(readout().marks_shown(), (std::vector<int>{0, 0, 0, 1}));
  readout().Btn_Cuts();
  frame();
  EXPECT_EQ(readout().marks_shown(), (std::vector<int>{2, 0, 0, 1})) << "the blaster hangs on the body block";
  EXPECT_EQ(readout().stats().cuts, 1);
  // The stats follow the design: the plate moves next to the core, turned to face it.
  put_ghost(5, 4);
  panel()->btnDele();
  choose("armor1");
  // Rotate turns the ghost a quarter clockwise, which is 270 degrees, so the plate's left side
  // points up. From (0,-1), up is where the core lies; without the turn the plate would be loose
  // there too.
  panel()->btnRot();
  place_at(0, -1);  // left side turned to point up, at the core
  frame();
  EXPECT_EQ(readout().stats().loose, 0);
  EXPECT_NEAR(readout().stats().speed, 5.7f - 0.2f, 1e-4f);
  EXPECT_NE(craft()->txt_point->text, "");
}

TEST_F(EditorExtras, UndoAndRedoStepThroughEveryEditBackToTheOpenedDesign) {
  const std::vector<Cell> opened{{"box1", 1, 0, 0}};
  store_design(opened);
  open();
  choose("jet1");
  // Entry i is the design after i recorded steps. Rotate is a step of its own although it leaves
  // the blocks alone, so entries 2 and 3 are equal. In entry 2 the new jet1 comes first because it
  // takes the replaced block's position in the child order, not the end.
  const std::vector<std::vector<Cell>> after{
      opened,
      {{"box1", 1, 0, 0}, {"jet1", 2, 0, 0}},
      {{"jet1", 1, 0, 0}, {"jet1", 2, 0, 0}},  // a Place that replaced the body block
      {{"jet1", 1, 0, 0}, {"jet1", 2, 0, 0}},  // Rotate turns only the ghost
      {{"jet1", 1, 0, 0}},
  };
  place_at(2, 0);
  place_at(1, 0);
  panel()->btnRot();
  put_ghost(2, 0);
  panel()->btnDele();
  put_ghost(3, 3);
  panel()->btnDele();  // nothing there: no step
  frame();
  EXPECT_EQ(design(), after[4]);
  // Four undos for four steps: delete, Rotate, the replacing Place, then the first Place. Had the
  // Delete on the empty cell been recorded, the first undo would change nothing and every
  // comparison would be one step off.
  for (int i = 3; i >= 0; --i) {
    panel()->Btn_Undo();
    EXPECT_EQ(design(), after[static_cast<std::size_t>(i)]) << "undo to step " << i;
    frame();
  }
  // Undoing the Rotate step turned the ghost back, so history covers the ghost's turn as well as
  // the blocks.
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 0);
  EXPECT_FALSE(panel()->can_undo());
  // With nothing left to undo, the call must leave the opened design as it is.
  panel()->Btn_Undo();
  EXPECT_EQ(design(), opened);
  EXPECT_EQ(craft()->point, 1) << "the budget follows the blocks";
  panel()->Btn_Redo();
  panel()->Btn_Redo();
  EXPECT_EQ(design(), after[2]);
  frame();
  // Two jet1 blocks at 2 points each, where the opened design cost 1.
  EXPECT_EQ(craft()->point, 4);
  // A new edit drops what was undone.
  place_at(-3, 3);
  EXPECT_FALSE(panel()->can_redo());
  panel()->Btn_Undo();
  EXPECT_EQ(design(), after[2]);
  // A Place refused over the budget has deleted the block under the ghost all the same; undo
  // brings it back.
  frame();
  // Lowers the limit to what the design already costs, 4, so the next part is refused whatever the
  // normal limit is.
  craft()->point_max = craft()->point;
  choose("armor2");
  place_at(2, 0);
  frame();
  EXPECT_EQ(design(), (std::vector<Cell>{{"jet1", 1, 0, 0}}));
  panel()->Btn_Undo();
  EXPECT_EQ(design(), after[2]);
}

TEST_F(EditorExtras, BackWithUnsavedBlocksWarnsOnceThenLeavesWithoutSaving) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool warns;
  };
  // The warning depends on whether the blocks differ from the opened design, not on whether there
  // is history: turning the ghost is an undo step yet gives no warning, and a placed block that
  // was undone gives none either.
  const std::vector<Case> cases{
      {"nothing edited", [] {}, false},
      {"only the ghost turned", [] { panel()->btnRot(); }, false},
      {"a block placed",
       [this] {
         choose("jet1");
         place_at(2, 0);
       },
       true},
      {"a block placed, then undone",
       [this] {
         choose("jet1");
         place_at(2, 0);
         panel()->Btn_Undo();
       },
       false},
  };
  const std::vector<Cell> opened{{"box1", 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends in the lobby scene, so the design is stored and the editor opened afresh for
    // the next one.
    store_design(opened);
    open();
    c.edit();
    frame();
    button_calling("Btn_Back")->press();
    frame();
    if (c.warns) {
      ASSERT_EQ(scene_name(), "room_craft") << "the first BACK only warns";
      EXPECT_NE(craft()->txt_message->text.find("Not saved"), std::string::npos) << craft()->txt_message->text;
      button_calling("Btn_Back")->press();
      frame();
    }
    EXPECT_EQ(scene_name(), "room_name");
    EXPECT_EQ(stored(), opened) << "BACK saves nothing";
  }
}

TEST_F(EditorExtras, MirrorModeActsOnBothSidesOfTheLongAxis) {
  store_design({{"box1", 1, 0, 0}});
  open();
  panel()->Btn_Mirror();
  choose("armor1");
  panel()->btnRot();  // a quarter clockwise: 270
  place_at(2, 2);
  place_at(3, 0);  // on the axis: one block
  frame();
  std::vector<Cell> d = design();
  // Which of the two mirrored blocks is added first is not part of the rule, so the cells are
  // sorted by x, then y, before comparing.
  std::sort(d.begin(), d.end(), [](const Cell& a, const Cell& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  // The axis is y = 0: the twin of (2,2) lies at (2,-2) and its turn is negated, so 3 quarters
  // become 1. At (3,0) a block is its own mirror cell, and a second one there would share the
  // cell; it keeps the ghost's turn of 3.
  EXPECT_EQ(d, (std::vector<Cell>{{"box1", 1, 0, 0}, {"armor1", 2, -2, 1}, {"armor1", 2, 2, 3}, {"armor1", 3, 0, 3}}));
  EXPECT_EQ(ghost().position(), Vec3(3, 0, 0)) << "the ghost stays where the player put it";
  EXPECT_EQ(test::quarters_of(ghost().euler_angles().z), 3);
  // The ghost goes to the twin's side, to show that Delete mirrors from either half.
  put_ghost(2, -2);
  panel()->btnDele();
  frame();
  EXPECT_EQ(design().size(), 2u) << "both mirrored plates deleted";
  panel()->Btn_Undo();
  EXPECT_EQ(design().size(), 4u) << "one undo brings both back";
}

TEST(ShareCode, RoundTripKeepsNamesCellsAndTurns) {
  std::vector<design::StoredBlock> blocks;
  // The cells reach the grid's corners, (-7,-5) and (7,5), and all four turns appear. The 359.99
  // entry must come back as 0, since a code holds quarter turns and the nearest one is a full
  // circle.
  const std::vector<std::tuple<const char*, int, int, float>> in{{"box1", 1, 0, 0.0f},
                                                                 {"jet3", -7, -5, 90.0f},
                                                                 {"armor4", 7, 5, 180.0f},
                                                                 {"gun2", 0, -1, 270.0f},
                                                                 {"box2", 3, 2, 359.99f}};
  for (const auto& [name, x, y, z] : in) {
    design::StoredBlock b;
    b.name = name;
    b.position = Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f);
    b.euler = Vec3(0.0f, 0.0f, z);
    blocks.push_back(b);
  }
  const auto code = share_code::encode(blocks);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->rfind("BB1.", 0), 0u);
  EXPECT_LT(code->size(), 80u) << "short enough to paste";
  // Spaces before a pasted code and a newline after it must not count as damage.
  const auto back = share_code::decode("  " + *code + "\n");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ((*back)[i].name, blocks[i].name);
    EXPECT_EQ((*back)[i].position, blocks[i].position);
    EXPECT_EQ((*back)[i].euler.z, i == 4 ? 0.0f : blocks[i].euler.z);
  }
  // An empty design still has a valid code that decodes to an empty list, whereas the bare prefix
  // "BB1." is rejected as damaged in the next test.
  const auto empty = share_code::encode({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(share_code::decode(*empty)->empty());
}

TEST(ShareCode, DamagedAndForeignCodesAreRejectedWithTheReason) {
  design::StoredBlock b;
  b.name = "gun1";
  b.position = Vec3(2.0f, -1.0f, 0.0f);
  // Both blocks sit on the same cell on purpose or not, it makes no difference here: encoding does
  // not check for overlap. Import does that.
  const std::string good = *share_code::encode({b, b});
  std::string flipped = good;
  // Index 8 lies past the four characters of "BB1.", so the payload changes and not the prefix.
  // Choosing between A and B makes sure the character really differs.
  flipped[8] = flipped[8] == 'A' ? 'B' : 'A';
  struct Case {
    std::string code;
    const char* reason;
  };
  // The reason follows how far a code gets: without the full "BB1." form it is no robot code, with
  // another digit it is another version, and with the right prefix a lost, added, changed or
  // foreign character is damage.
  for (const Case& c :
       {Case{flipped, "damaged"}, Case{good.substr(0, good.size() - 1), "damaged"}, Case{good + "A", "damaged"},
        Case{good.substr(0, 10) + "*" + good.substr(11), "damaged"}, Case{"BB1.", "damaged"},
        Case{"BB2." + good.substr(4), "another version"}, Case{"hello", "not a robot code"},
        Case{"", "not a robot code"}, Case{"BB1", "not a robot code"}}) {
    SCOPED_TRACE(c.code);
    std::string error;
    EXPECT_FALSE(share_code::decode(c.code, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Pasted text is outside input: any change to a code is either caught or decodes to a design
// that encodes back to the same text.
TEST(ShareCode, MutatedCodesNeverDecodeToSomethingElse) {
  std::vector<design::StoredBlock> blocks(3);
  blocks[0].name = "armor4";
  blocks[1].name = "jet2";
  blocks[1].position = Vec3(-3.0f, 2.0f, 0.0f);
  blocks[2].name = "gun3";
  blocks[2].euler.z = 180.0f;
  const std::string good = *share_code::encode(blocks);
  std::uint32_t seed = 12345;
  // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same 20000 mutations on
  // every run, so a failure can be repeated.
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.*B1 ";
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string code = good;
    for (std::uint32_t edits = 1 + next() % 3; edits > 0; --edits) {
      // The position may equal the length, which lets an insertion append at the end. Replacing
      // and erasing have no character there and skip it.
      const std::size_t at = next() % (code.size() + 1);
      const char ch = chars[next() % chars.size()];
      switch (next() % 3) {
        case 0:
          if (at < code.size()) code[at] = ch;
          break;
        case 1: code.insert(code.begin() + static_cast<std::ptrdiff_t>(at), ch); break;
        default:
          if (at < code.size()) code.erase(at, 1);
          break;
      }
    }
    const auto decoded = share_code::decode(code);
    if (!decoded) continue;
    // Edits may have put spaces around the code, which decoding accepts, so they are cut off
    // before comparing. An accepted code has a non-space character, so both searches find one.
    const auto first = code.find_first_not_of(' ');
    const std::string trimmed = code.substr(first, code.find_last_not_of(' ') - first + 1);
    EXPECT_EQ(*share_code::encode(*decoded), trimmed) << code;
    // Edits can cancel out or replace a character with itself, and such a code equals the good
    // one. Only an accepted code with different text counts.
    if (trimmed != good) ++accepted;
  }
  EXPECT_EQ(accepted, 0) << "only spaces around a code leave it whole";
}

TEST_F(EditorExtras, ImportReplacesTheDesignOnlyWithACodeThatFits) {
  const std::vector<Cell> opened{{"box1", 1, 0, 0}};
  store_design(opened);
  open();
  // Encoding takes unknown names, cells off the grid and shared cells, so the cases below carry
  // intact codes that fail on the design they hold.
  const auto code_of = [](const std::vector<Cell>& cells) { return *share_code::encode(stored_blocks(cells)); };
  struct Case {
    std::string code;
    const char* message;
  };
  // The grid ends at x = 7, so 8 is outside. A single block at (0,0) already shares a cell,
  // because the core stands there.
  for (const Case& c :
       {Case{code_of({{"laser9", 1, 0}}), "does not have"}, Case{code_of({{"box1", 8, 0}}), "outside the grid"},
        Case{code_of({{"box1", 1, 0}, {"box2", 1, 0}}), "share a cell"},
        Case{code_of({{"box1", 0, 0}}), "share a cell"}, Case{"BB1.AAAA", "damaged"}}) {
    SCOPED_TRACE(c.code);
    EXPECT_FALSE(slots().import_code(c.code));
    EXPECT_NE(craft()->txt_message->text.find(c.message), std::string::npos) << craft()->txt_message->text;
    EXPECT_NE(craft()->txt_message->text.find("Nothing changed"), std::string::npos);
    EXPECT_EQ(design(), opened);
  }
  // The blocks keep the code's order, gun1 before box1, and cost 2 + 1 = 3. The whole import is
  // one undo step.
  EXPECT_TRUE(slots().import_code(code_of({{"gun1", 2, 0}, {"box1", 1, 0}})));
  EXPECT_EQ(design(), (std::vector<Cell>{{"gun1", 2, 0, 0}, {"box1", 1, 0, 0}}));
  frame();
  EXPECT_EQ(craft()->point, 3);
  panel()->Btn_Undo();
  EXPECT_EQ(design(), opened);
  // Export puts the code of the design on screen in the field.
  slots().Btn_Export();
  const auto exported = share_code::decode(slots().code_field->text());
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), 1u);
  EXPECT_EQ((*exported)[0].name, "box1");
  EXPECT_EQ((*exported)[0].position, Vec3(1, 0, 0));
}

TEST_F(EditorExtras, ALongShareCodeScrollsInsideItsFieldWithItsEndInView) {
  // A whole row and column of blocks: a code many times the field's width.
  std::vector<Cell> big;
  for (int x = 1; x <= 7; ++x) big.push_back({"box2", x, 0, 0});
  for (int y = 1; y <= 5; ++y) big.push_back({"armor4", 0, y, 1});
  store_design(big);
  open();
  slots().Btn_Export();
  frame();
  TextInput& field = *slots().code_field;
  const Text& shown = *field.text_component;
  const Rect box = shown.object().get_component<UiRect>()->screen_rect();
  const float scale = shown.object().get_component<UiRect>()->canvas()->scale_factor();
  // Checked first because the scroll checks below would mean nothing for a code that fits. The
  // width is in screen pixels, hence the canvas scale.
  ASSERT_TRUE(shown.overflows(box.w, scale)) << "the code is longer than its field";
  EXPECT_TRUE(shown.scrolls);
  EXPECT_GT(shown.scroll_x, 0.0f) << "scrolled to the caret at the end";
  const float caret = field.screen_x_of(field.caret());
  EXPECT_GE(caret, box.x);
  // Half a pixel of slack allows for rounding where the caret sits at the right edge.
  EXPECT_LE(caret, box.right() + 0.5f);
  EXPECT_EQ(field.text().size(), field.caret());
}

TEST_F(EditorExtras, SlotsKeepDesignsAndChoosingOneMakesItTheDesignPlayed) {
  open();
  // No slot is chosen in a freshly opened editor here, so there is nothing to name and the call
  // only leaves a message.
  slots().Rename("Tank");
  EXPECT_NE(craft()->txt_message->text.find("Choose a slot first"), std::string::npos);
  slots().Btn_Slot(2);
  slots().Rename("  Tank  ");
  EXPECT_EQ(DesignSlots::title(2), "Tank");
  std::string long_name;
  // This letter takes two bytes in UTF-8, so the 30 letters are 60 bytes. The limit counts
  // characters: the kept title is 2 * max_title bytes long, and a cut by bytes would keep half as
  // many letters.
  for (int i = 0; i < 30; ++i) long_name += "\u00fc";
  slots().Rename(long_name);
  EXPECT_EQ(DesignSlots::title(2), long_name.substr(0, 2 * DesignSlots::max_title)) << "cut whole characters";
  slots().Rename("Tank");
  frame();
  EXPECT_NE(slots().txt_slots->text.find("> SLOT 2 'Tank': empty"), std::string::npos) << slots().txt_slots->text;
  EXPECT_NE(craft()->txt_message->text.find("empty"), std::string::npos);
  const std::vector<Cell> car = design();
  craft()->Play_Save();
  frame();
  ASSERT_EQ(scene_name(), "room_name");
  EXPECT_EQ(stored(), car);
  const auto slot2 = design::read_record("slot2");
  ASSERT_EQ(slot2.size(), car.size()) << "the chosen slot is saved with the design";
  for (std::size_t i = 0; i < car.size(); ++i) EXPECT_EQ(slot2[i].name, car[i].name);

  // Another design in slot 1; choosing it copies it into "slot0" and opens it.
  std::vector<design::StoredBlock> other(1);
  other[0].name = "jet4";
  other[0].position = Vec3(-1.0f, 0.0f, 0.0f);
  design::write_record("slot1", other);
  open();
  slots().Btn_Slot(1);
  EXPECT_EQ(stored(), (std::vector<Cell>{{"jet4", -1, 0, 0}}));
  EXPECT_EQ(design(), (std::vector<Cell>{{"jet4", -1, 0, 0}}));
  EXPECT_FALSE(panel()->can_undo()) << "the opened slot is where undo stops";
  // A slot naming a part the game no longer has is not opened.
  other[0].name = "old_part";
  design::write_record("slot3", other);
  slots().Btn_Slot(3);
  EXPECT_NE(craft()->txt_message->text.find("cannot be opened"), std::string::npos);
  EXPECT_EQ(stored(), (std::vector<Cell>{{"jet4", -1, 0, 0}}));
  // Slots 0 and 9 are ignored, so slot 3 stays chosen. It became the chosen slot even though its
  // record was refused and "slot0" was left alone.
  slots().Btn_Slot(0);
  slots().Btn_Slot(9);
  EXPECT_EQ(slots().chosen(), 3);
  // Tampered slots: a count beyond the grid is not read, places that are not numbers are refused.
  store().set_int("slot3", 2000000000);
  slots().Btn_Slot(3);
  EXPECT_NE(craft()->txt_message->text.find("more blocks than the grid"), std::string::npos);
  // A known part name again, so that the position that is not a number is the only ground for
  // refusal.
  other[0].name = "box1";
  other[0].position.x = std::numeric_limits<float>::quiet_NaN();
  design::write_record("slot3", other);
  slots().Btn_Slot(3);
  EXPECT_NE(craft()->txt_message->text.find("cannot be opened"), std::string::npos);
  EXPECT_EQ(stored(), (std::vector<Cell>{{"jet4", -1, 0, 0}}));
  // Messages go away by themselves.
  engine.run_for(Scr_InventoryCraft::message_seconds + 0.1);
  EXPECT_TRUE(craft()->txt_message->text.empty());
}

TEST_F(EditorExtras, KeyboardDrivesTheSameEditing) {
  store_design({{"box1", 1, 0, 0}});
  open();
  auto& keys = *find_object("Controller")->get_component<EditorKeyboard>();
  // Hands key presses straight to the keyboard component, so these checks do not depend on how the
  // platform delivers input.
  const auto press = [&](Key k, bool ctrl = false, bool shift = false) {
    KeyPress p;
    p.key = k;
    p.ctrl = ctrl;
    p.shift = shift;
    keys.press(p);
  };
  put_ghost(3, 0);
  // Digit keys count from 1 and categories from 0, so this opens category 2. The frame that
  // follows comes before Tab picks from the new palette.
  press(Key::digit3);
  frame();
  press(Key::tab);
  EXPECT_EQ(panel()->item_obj.path(), "gun1");
  press(Key::tab);
  // Shift with Tab steps backwards, undoing the Tab before it.
  press(Key::tab, false, true);
  EXPECT_EQ(panel()->item_obj.path(), "gun1");
  press(Key::left);
  press(Key::up);
  EXPECT_EQ(ghost().position(), Vec3(2, 1, 0));
  for (int i = 0; i < 20; ++i) press(Key::up);
  EXPECT_EQ(ghost().position(), Vec3(2, 5, 0)) << "the ghost stops at the grid's edge";
  press(Key::r);
  press(Key::enter);
  press(Key::down);
  press(Key::space);
  // Enter placed one gun at (2,5) and Space the other at (2,4), both with the clockwise turn from
  // R, which is 3 quarters.
  EXPECT_EQ(design(), (std::vector<Cell>{{"box1", 1, 0, 0}, {"gun1", 2, 5, 3}, {"gun1", 2, 4, 3}}));
  press(Key::delete_key);
  press(Key::up);
  press(Key::backspace);
  EXPECT_EQ(design(), (std::vector<Cell>{{"box1", 1, 0, 0}}));
  // Brings back the gun that Backspace removed, giving 2 blocks; Ctrl+Y removes it again. The next
  // pair repeats this with Ctrl+Shift+Z as the redo.
  press(Key::z, true);
  EXPECT_EQ(design().size(), 2u);
  press(Key::y, true);
  EXPECT_EQ(design().size(), 1u);
  press(Key::z, true);
  press(Key::z, true, true);
  EXPECT_EQ(design().size(), 1u);
  press(Key::m);
  EXPECT_TRUE(panel()->mirror);
  press(Key::c);
  EXPECT_TRUE(readout().show_cuts);
  press(Key::h);
  EXPECT_TRUE(craft()->help->active_self());
  press(Key::f1);
  EXPECT_FALSE(craft()->help->active_self());
  press(Key::h);
  // With the help open, Escape closes it and the editor stays, as the category check further down
  // relies on.
  press(Key::escape);
  EXPECT_FALSE(craft()->help->active_self());
  press(Key::digit1);
  frame();
  EXPECT_EQ(craft()->category(), 0);
  // Ctrl+S leaves for the lobby scene like the save button does.
  press(Key::s, true);
  frame();
  EXPECT_EQ(scene_name(), "room_name");
}

}  // namespace
}  // namespace bb

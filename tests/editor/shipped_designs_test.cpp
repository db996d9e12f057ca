// Every robot design the game ships is one a player could have built in the editor: the starter
// (the editor's Car1 and the match's car1, one layout) and the eighteen bot designs. Parts of the
// catalogue only, one block a cell of the editor's grid, every block linked to the core by the
// match's link rule, and all of it within the starting budget.

#include <set>
#include <utility>

#include "editor/design_links.hpp"
#include "editor/part_sample.hpp"
#include "editor/scr_craft_robot.hpp"
#include "lobby/connect_and_join_random.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace bb {
using namespace boxbots;
namespace {

using test::Cell;

struct ShippedDesigns : test::EditorFixture {
  // The template robot's children as the editor would show them.
  static std::vector<Cell> layout_of(const Transform& robot) {
    std::vector<Cell> cells;
    for (const Transform* child : robot.children())
      cells.push_back(test::cell_of(child->object().name(), child->local_position(), child->euler_angles()));
    return cells;
  }

  static void check_buildable(const std::vector<Cell>& cells) {
    constexpr int half_columns = ScrCraftRobot::columns / 2, half_rows = ScrCraftRobot::rows / 2;
    const Template* core_template = load_template("Player");
    const boxbots::ScrBox* core = core_template ? sample_part(*core_template) : nullptr;
    if (!core) {
      ADD_FAILURE() << "no core";
      return;
    }
    int cost = 0;
    std::set<std::pair<int, int>> taken{{0, 0}};
    std::vector<design::LinkBlock> links{{0, 0, design::world_sides(core->typedir, 0.0f)}};
    for (const Cell& c : cells) {
      SCOPED_TRACE(::testing::Message() << c);
      EXPECT_TRUE(design::is_catalogued_part(c.name)) << "not a part of the catalogue";
      EXPECT_TRUE(taken.insert({c.x, c.y}).second) << "a cell taken twice, or the core's";
      EXPECT_LE(std::abs(c.x), half_columns) << "off the editor's grid";
      EXPECT_LE(std::abs(c.y), half_rows) << "off the editor's grid";
      const Template* part = load_template(c.name);
      const boxbots::ScrBox* block = part ? sample_part(*part) : nullptr;
      if (!block) continue;
      cost += part_value(*part);
      links.push_back({c.x, c.y, design::world_sides(block->typedir, 90.0f * static_cast<float>(c.quarters))});
    }
    const design::LinkReport report = design::analyse_links(links);
    for (std::size_t i = 1; i < links.size(); ++i)
      EXPECT_TRUE(report.attached[i]) << cells[i - 1] << " is not linked to the core";
    EXPECT_LE(cost, Scr_InventoryCraft::budget_base) << "over the starting budget";
  }
};

TEST_F(ShippedDesigns, TheStarterIsOneLayoutInTheEditorAndTheMatchAndABuildableRobot) {
  open();
  const std::vector<Cell> editor_starter = layout_of(*craft()->Car1);
  ASSERT_TRUE(engine->load_scene_now("room_game"));
  const ConnectAndJoinRandom* match = ConnectAndJoinRandom::In();
  ASSERT_TRUE(match && match->car1);
  EXPECT_EQ(layout_of(*match->car1), editor_starter);
  check_buildable(editor_starter);
}

TEST_F(ShippedDesigns, EveryBotDesignIsABuildableRobot) {
  open();
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(str("Car/car", n));
    const Template* design = load_template(str("Car/car", n));
    ASSERT_NE(design, nullptr);
    SceneObject& robot = instantiate(*design, Vec3{0.0f}, identity_rotation());
    check_buildable(layout_of(robot.transform()));
    destroy(robot);
  }
}

}  // namespace
}  // namespace bb

#pragma once
// The shipped editor scene "room_craft" on this thread's device: the project's assets, a fresh
// settings store, physics with the project's layers, and the UI. Tests arrange the store, open
// the editor, then drive it as a player would: palette buttons, the ghost, the panel's commands.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "design/design_record.hpp"
#include "editor/scr_btn_box.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "match/scr_box.hpp"
#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {
using namespace boxbots;

// A block of the design as the player sees it: template name, cell and quarter turns.
struct Cell {
  std::string name;
  int x = 0;
  int y = 0;
  int quarters = 0;  // turns of 90 degrees counter-clockwise, 0..3
  bool operator==(const Cell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Cell& c) {
  return out << c.name << "@(" << c.x << "," << c.y << ")r" << c.quarters;
}

inline int quarters_of(float degrees) { return static_cast<int>(((std::lround(degrees / 90.0f) % 4) + 4) % 4); }

// A block at `position` turned by `euler` (degrees) as a cell.
inline Cell cell_of(const std::string& name, Vec3 position, Vec3 euler) {
  return {name, static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)),
          quarters_of(euler.z)};
}

class EditorFixture : public ::testing::Test {
 protected:
  SettingsStore& store() { return engine.store(); }
  UiSystem& ui() { return engine.ui(); }

  // Loads the editor scene and runs its first frame.
  void open() {
    ASSERT_TRUE(engine->load_scene_now("room_craft"));
    frame();
    ASSERT_NE(craft(), nullptr);
    ASSERT_NE(panel(), nullptr);
  }
  void frame(int n = 1) { engine.frames(n); }

  static Scr_InventoryCraft* craft() { return Scr_InventoryCraft::In(); }
  static Scr_Mobile_Tud* panel() { return Scr_Mobile_Tud::In(); }
  static Transform& ghost() { return craft()->ghost->transform(); }
  static Transform& box() { return *craft()->container(); }

  // The design on screen, in child order, leaving out blocks going at the end of this frame.
  static std::vector<Cell> design() {
    std::vector<Cell> out;
    for (const Transform* b : box().children()) {
      if (b->object().destroy_pending()) continue;
      out.push_back(cell_of(b->object().name(), b->local_position(), b->euler_angles()));
    }
    return out;
  }
  // The design as the store holds it under "slot0".
  static std::vector<Cell> stored() {
    std::vector<Cell> out;
    for (int i = 0; i < design::stored_count(); ++i) {
      const design::StoredBlock b = design::read_entry(i);
      out.push_back(cell_of(b.name, b.position, b.euler));
    }
    return out;
  }
  // The cells as record entries.
  static std::vector<design::StoredBlock> stored_blocks(const std::vector<Cell>& cells) {
    std::vector<design::StoredBlock> blocks;
    for (const Cell& c : cells) {
      design::StoredBlock b;
      b.name = c.name;
      b.position = Vec3(static_cast<float>(c.x), static_cast<float>(c.y), 0.0f);
      b.euler = Vec3(0.0f, 0.0f, 90.0f * static_cast<float>(c.quarters));
      blocks.push_back(b);
    }
    return blocks;
  }
  // Stores a design under "slot0" as the editor's save would.
  void store_design(const std::vector<Cell>& cells) { design::write_record("slot0", stored_blocks(cells)); }

  // Presses the palette button of `part` in the shown category.
  static bool select(const std::string& part) {
    for (Transform* t : craft()->tranform_inven->children()) {
      auto* b = t->object().get_component<ScrBtnBox>();
      if (b && !t->object().destroy_pending() && b->item_obj.path() == part) {
        b->on_pointer_press(PointerInfo{});
        return true;
      }
    }
    return false;
  }
  // Picks the part's category, then the part.
  void choose(const std::string& part) {
    for (int c = 0; c < 4; ++c) {
      craft()->getItemCraft(c);
      if (select(part)) return;
    }
    ADD_FAILURE() << "no palette button for " << part;
  }
  static void put_ghost(int x, int y) {
    ghost().set_position(Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f));
  }
  // Place with the ghost at (x, y), from the panel.
  static void place_at(int x, int y) {
    put_ghost(x, y);
    panel()->btnCraft();
  }

  bb::test::TestDevice engine{{.store = true, .physics = true, .ui = true}};
};

}  // namespace bb::test

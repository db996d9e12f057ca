#pragma once
// Scr_Mobile_Tud: the editing panel. A drag over it moves the ghost over the grid at one cell
// per 32 pixels, snapped to whole units; Place, Delete and Rotate (btnCraft, btnDele, btnRot)
// edit the robot at the ghost. The preview images show the block under the ghost.
//
// Beyond the touch rules: a mouse click on a cell moves the ghost there, the ghost steps a cell
// at a time from the keyboard, every edit can be undone and redone back to the opened design,
// and in mirror mode Place and Delete also act on the cell mirrored across the robot's long
// axis (the x axis through the core), with the part's turn mirrored. Place tells the player why
// it placed nothing (no part picked, the core's cell, the budget) and when what it placed is not
// linked to the core; the preview follows every edit, so it never shows a block that is gone.
//
// Screen positions are pixels from the bottom-left, y up (camera screen points).

#include <optional>
#include <vector>

#include "editor/edit_history.hpp"
#include "platform/core/core.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class Scr_Mobile_Tud : public bb::Component,
                       public bb::PointerPressHandler,
                       public bb::PointerDragHandler,
                       public bb::PointerReleaseHandler {
  BB_COMPONENT(Scr_Mobile_Tud)
 public:
  static constexpr float pixels_per_cell = 32.0f;

  bb::TemplateRef item_obj;                // the selected part; none until a palette button is pressed
  bb::Vec3 brgin_point{0.0f};              // drag anchor, pixels
  bb::Vec3 end_point{0.0f};                // latest pointer position of the drag, pixels
  bb::Vec3 touchInput{0.0f};               // the ghost's step for the latest drag event, world units
  std::int32_t layer = 0;                  // layer mask of the grid cells
  std::int32_t layerBox = 0;               // layer mask of the robot's blocks
  bb::Ref<bb::SpriteImage> img_showitem;   // preview of the block under the ghost
  bb::Ref<bb::SpriteImage> img_showitem2;  // preview of its first child
  bb::Ref<bb::Text> txt_under;             // the name of the block under the ghost
  bool mirror = false;
  bb::Ref<bb::Text> txt_selected;  // the selected part, its value and fields
  bb::Ref<bb::Text> txt_mirror;    // the mirror toggle's label
  bb::Ref<bb::SceneObject> hover;  // shown on the grid cell under the mouse

  // The editing panel of the current engine's scene, or null outside the editor.
  static Scr_Mobile_Tud* In();
  // The nearest whole number, halves to the even neighbour (not-a-number takes the negative
  // branch, as the rule says).
  static float RoundToNearestHalfSaferUP2(float a);

  void btnCraft();  // Place
  void btnDele();   // Delete
  void btnRot();    // Rotate: the ghost turns -90 degrees about z
  void Btn_Undo();
  void Btn_Redo();
  void Btn_Mirror();

  // Moves the ghost one cell (when that is a grid cell) and refreshes the preview.
  void step_ghost(int dx, int dy);
  // The cell under a screen point of the main camera, if it is a grid cell, takes the ghost.
  void click_at(bb::Vec2 screen);
  // Replaces the robot's blocks by `blocks` (relative to the part container) as one edit.
  void apply_design(const std::vector<design::StoredBlock>& blocks);
  // The design now is where undo stops.
  void forget_history();
  bool is_grid_cell(bb::Vec3 p) const { return grid_cell_at(p) != nullptr; }
  bool can_undo() const { return history_.can_undo(); }
  // Whether the blocks differ from the design the editor opened with (the ghost's turn aside).
  bool design_changed() const;
  bool can_redo() const { return history_.can_redo(); }

  void awake() override;
  void start() override;
  void update() override;
  void on_destroy() override;
  void on_pointer_press(const bb::PointerInfo& e) override;
  void on_pointer_drag(const bb::PointerInfo& e) override;
  void on_pointer_release(const bb::PointerInfo& e) override;
  static void describe(bb::Describe<Scr_Mobile_Tud>& d);

 private:
  bb::Transform* ghost() const;
  bb::Transform* container() const;
  bb::SceneObject* grid_cell_at(bb::Vec3 p) const;
  bb::SceneObject* block_at(bb::Vec3 p) const;
  // The ghost goes to `candidate`, snapped to whole units, when that is over a grid cell; the
  // preview follows either way.
  void move_ghost_to(bb::Transform& g, bb::Vec3 candidate);
  void preview();
  void show_hover();
  // Returns what the player should be told: why nothing was placed, or that the block placed is
  // not linked to the core; empty when all went well.
  std::string place_at_ghost();
  // The value of the block it deleted (refunded at the end of the frame), or 0.
  int delete_at_ghost();
  // Runs `edit` at the ghost, then at its mirror cell with the mirrored turn when mirror is on.
  template <class Edit>
  void at_ghost_and_mirror(Edit edit);
  DesignState current() const;
  void restore(const DesignState& state);
  void record();
  // Leaves out loaded blocks that lie outside the grid or on a cell already taken.
  void drop_blocks_off_grid();

  EditHistory history_;
  bool dragged_ = false;  // the pointer took a drag step since it was pressed
};

}  // namespace boxbots

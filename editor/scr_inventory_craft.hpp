#pragma once
// Scr_InventoryCraft: the editor's controller in "room_craft". It opens the editor with the
// stored design (or the template robot Car1), keeps the build budget and the value spent, fills
// the palette with the part templates of one category, shows the spending, and saves the design
// back to the store before returning to the lobby.
//
// Budget: point_max = min(120 + stored "pointmax", 1700), recomputed every 5 s and at each save;
// point = the sum of the values of the blocks in the part container, recounted with it and kept
// step by step in between (Place adds, a block destroyed here refunds at the end of the frame).

#include <optional>
#include <string>

#include "match/editor_budget.hpp"
#include "match/robot_assembly.hpp"
#include "platform/core/core.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class DesignSlots;

class Scr_InventoryCraft : public bb::Component, public EditorBudget {
  BB_COMPONENT(Scr_InventoryCraft)
 public:
  static constexpr int budget_base = 120;
  static constexpr int budget_cap = 1700;

  std::int32_t point = 0;      // value spent
  std::int32_t point_max = 0;  // build budget, at most budget_cap
  bb::Ref<bb::Slider> slider_point;
  bb::Ref<bb::Text> txt_point;  // "point/point_max"
  bb::Ref<bb::SceneObject> ghost;
  bb::Ref<bb::Transform> hero;            // the robot root being edited
  bb::Ref<bb::Transform> tranform_inven;  // the palette container
  bb::Ref<bb::Transform> Car1;            // the template robot: the default design
  bb::Ref<bb::SceneObject> help;          // the help panel
  // Beyond the controller's own duties: where the player is told that a save did not happen,
  // and the design slots saved along with the design.
  bb::Ref<bb::Text> txt_message;
  bb::Ref<DesignSlots> slots;

  // The editor controller of this thread's scene, or null outside the editor.
  static Scr_InventoryCraft* In();

  void getPointMax();
  // Also turns the ghost back to no turn when the category changes.
  void getItemCraft(std::int32_t category);
  void Play_Load_Begin();
  void CarBegin();
  void setPoint();
  void getPoingRe();
  // Saves the design and returns to the lobby, unless it is over the budget (refused without a
  // word) or has blocks not linked to the core, which the first press points out instead.
  void Play_Save();
  void getGG(const std::string& text);
  void Btn_Help();  // shows or hides the help panel
  // Back to the lobby without saving; with edits not saved, the first press says so and a
  // second one leaves.
  void Btn_Back();

  // The palette category shown (0 body, 1 jets, 2 guns, 3 armour).
  int category() const { return category_; }
  // hero's part container, or null.
  bb::Transform* container() const;
  // Shows a line to the player for message_seconds (empty clears it).
  void tell(const std::string& line);
  void clear_message();
  static constexpr float message_seconds = 8.0f;

  // Makes plain local blocks in the container (marked linked), or none without a container.
  std::optional<RobotAssembly> assembly() const;

  void refund(std::int32_t value) override { point -= value; }

  void awake() override;
  void update() override;
  void late_update() override;
  void on_destroy() override;
  static void describe(bb::Describe<Scr_InventoryCraft>& d);

 private:
  int category_ = 0;
  bool warned_unsaved_ = false;  // the first BACK with edits not saved has said so
  bool warned_loose_ = false;    // the first SAVE with loose blocks has said so
};

}  // namespace boxbots

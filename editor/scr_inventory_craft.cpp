/*
 * Runs the editor session: it builds the robot's blocks, fills the palette, keeps the budget
 * figures and saves. awake publishes the controller before it loads anything, so code reached from
 * the loading can already find it through In(). point changes from several sides: setPoint
 * recounts it, Scr_Mobile_Tud adds to it when placing and refund subtracts, while the repeating
 * getPoingRe puts any drift right. Play_Save checks the budget, then loose blocks, then writes and
 * reads back, and goes to the lobby when all of that has passed.
 */
#include "editor/scr_inventory_craft.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "design/design_record.hpp"
#include "design/scene_names.hpp"
#include "design/scr_game_data.hpp"
#include "design/settings_keys.hpp"
#include "editor/design_readout.hpp"
#include "editor/design_slots.hpp"
#include "editor/part_sample.hpp"
#include "editor/scr_btn_box.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "match/player_control.hpp"
#include "match/robot_assembly.hpp"
#include "match/scr_box.hpp"
#include "match/stored_counters.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/ui_rect.hpp"

namespace boxbots {

namespace {

thread_local bb::Ref<Scr_InventoryCraft> instance;

// Order counts and the numbers must match exactly, since the record is compared with the very
// blocks just written: the same two blocks swapped make a different record.
bool same_record(const std::vector<design::StoredBlock>& a, const std::vector<design::StoredBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].position != b[i].position || a[i].euler != b[i].euler) return false;
  return true;
}

}  // namespace

Scr_InventoryCraft* Scr_InventoryCraft::In() { return instance.get(); }

// The blocks hang under Player_Control's box, not under hero itself. Callers have to cope with
// null, which comes back when hero, its Player_Control or the box is missing.
bb::Transform* Scr_InventoryCraft::container() const {
  if (!hero) return nullptr;
  const auto* robot = hero->object().get_component<Player_Control>();
  return robot ? robot->box.get() : nullptr;
}

void Scr_InventoryCraft::awake() {
  bb::log_info("Re!!!");
  if (ghost) ghost->set_active(true);
  if (help) help->set_active(false);
  getPointMax();
  // Published ahead of the palette and the design, which are made below.
  instance.reset(this);
  EditorBudget::install(this);
  getItemCraft(0);
  if (design::has_design())
    Play_Load_Begin();
  else
    CarBegin();
  invoke_repeating("getPoingRe", 5.0f, 5.0f);
}

void Scr_InventoryCraft::on_destroy() {
  // Unhooks itself only while it is still the one installed, so a controller that has taken over
  // in the meantime keeps its place.
  if (EditorBudget::In() == this) EditorBudget::install(nullptr);
  if (instance.get() == this) instance.reset();
}

void Scr_InventoryCraft::getPointMax() {
  point_max = budget_base;
  ensure_kill_counter();
  const bb::SettingsStore& store = bb::settings();
  // A missing key adds nothing. A stored 300 gives 120 + 300 = 420; a stored 2000 gives 2120,
  // which the cap brings down to 1700.
  const std::int32_t extra = store.has_key(settings_keys::pointmax) ? store.get_int(settings_keys::pointmax) : 0;
  // Widened so that a huge stored counter cannot overflow on the way to the cap.
  point_max = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{budget_base} + extra, budget_cap));
}

void Scr_InventoryCraft::getItemCraft(std::int32_t category) {
  if (!tranform_inven) return;
  // The old buttons remain children until the frame ends, beside the new ones made below.
  for (bb::Transform* button : tranform_inven->children()) bb::destroy(button->object());
  // An unknown category leaves the palette empty and category_ as it was, so the next valid call
  // still compares with the last category shown.
  if (category < 0 || category > 3) return;
  // Another kind of part starts unturned: a turn chosen for armour rarely suits a jet.
  if (category != category_ && ghost) ghost->transform().set_rotation(bb::identity_rotation());
  category_ = category;
  const Scr_GameData* catalogue = Scr_GameData::In();
  const bb::Template* button_template = bb::load_template("BtnItem");
  if (!catalogue || !button_template) return;
  for (const bb::TemplateRef& entry : catalogue->items(category)) {
    const bb::Template* part = entry.get();
    if (!part) continue;
    bb::SceneObject& button = bb::instantiate(*button_template, bb::Vec3(0.0f), bb::identity_rotation());
    button.transform().set_parent(&*tranform_inven, /*keep_world=*/false);
    auto* btn = button.get_component<ScrBtnBox>();
    if (!btn) continue;
    const bb::SceneObject& sample = part_sample(*part);
    btn->item_obj = entry;
    if (const bb::SpriteRenderer* look = own_sprite(sample); look && btn->item_img) {
      btn->item_img->set_sprite(look->sprite());
      btn->item_img->color = look->color();
    }
    // Category 2 gets a second picture on the button, taken from the first child of the sample;
    // the others are done here.
    if (category != 2) continue;
    const bb::SpriteRenderer* overlay = first_child_sprite(sample);
    bb::SceneObject& second = bb::create_object("overlay");
    second.transform().set_parent(&button.transform(), /*keep_world=*/false);
    auto& rect = second.add_component<bb::UiRect>();
    if (btn->item_img)
      if (const auto* img_rect = btn->item_img->object().get_component<bb::UiRect>()) {
        // Takes over the main picture's rectangle so that the two pictures cover the same area.
        rect.anchor_min = img_rect->anchor_min;
        rect.anchor_max = img_rect->anchor_max;
        rect.pivot = img_rect->pivot;
        rect.size = img_rect->size;
        rect.offset = img_rect->offset;
      }
    auto& image = second.add_component<bb::SpriteImage>();
    image.keep_aspect = true;
    // Takes no pointer events, so that a press on this picture still reaches the button.
    image.pointer_target = false;
    image.set_sprite(overlay ? overlay->sprite() : nullptr);
    if (overlay) image.color = overlay->color();
  }
}

std::optional<RobotAssembly> Scr_InventoryCraft::assembly() const {
  bb::Transform* box = container();
  if (!box) return std::nullopt;
  // Marked linked when made, as Place marks the blocks it puts down.
  RobotAssembly made_here = RobotAssembly::local(*box);
  made_here.mark_linked();
  return made_here;
}

// Replaces what the container holds. With no stored design the container is just cleared, which is
// why awake turns to CarBegin in that case.
void Scr_InventoryCraft::Play_Load_Begin() {
  const std::optional<RobotAssembly> blocks = assembly();
  if (!blocks) return;
  blocks->clear();
  if (design::has_design())
    blocks->make_stored_design([](const design::StoredBlock& entry) { bb::log_info(bb::str("Load:", entry.name)); });
  setPoint();
}

// Adds Car1's blocks to the container without clearing it first, unlike Play_Load_Begin.
void Scr_InventoryCraft::CarBegin() {
  if (!Car1) return;
  if (const std::optional<RobotAssembly> blocks = assembly()) blocks->make_all(placed_blocks(*Car1));
  setPoint();
}

// Recounts from nothing. A child without a ScrBox counts as 0 and a missing container leaves the
// total at 0. Blocks marked for destruction are still children until the frame ends, so they count
// until their refund arrives.
void Scr_InventoryCraft::setPoint() {
  point = 0;
  if (bb::Transform* box = container())
    for (bb::Transform* block : box->children())
      if (const auto* scr = block->object().get_component<ScrBox>()) point += scr->point;
}

void Scr_InventoryCraft::getPoingRe() {
  getPointMax();
  setPoint();
}

void Scr_InventoryCraft::Play_Save() {
  // Recounted first so that the budget test does not rest on the running total. Exactly at the
  // limit still passes: 120 of 120 is saved, 121 of 120 is not.
  getPoingRe();
  point_max = std::min(point_max, budget_cap);
  if (point > point_max) return;
  bb::Transform* box = container();
  if (!box) return;
  // Loose blocks fall off as soon as the robot is built in the match: say so once, and let a
  // second SAVE keep them all the same.
  if (!warned_loose_ && hero)
    if (const int loose = edited_links(*hero, *box).loose(); loose > 0) {
      warned_loose_ = true;
      tell(bb::str(loose, loose == 1 ? " block is" : " blocks are",
                   " not linked to the core and fall off in the match (red). SAVE again to keep them anyway."));
      return;
    }
  // Blocks deleted in this frame are still children until its end; they are not part of the
  // design the player sees, so they are not saved.
  const std::vector<design::StoredBlock> blocks = design::blocks_of(*box);
  bb::SettingsStore& store = bb::settings();
  // Compared again after the batch: a different count then means that a write was refused, even if
  // nothing was thrown.
  const std::uint64_t failures_before = store.write_failures();
  bool written = true;
  try {
    // The batch ends with the try block, before the checks below, so they look at its outcome. The
    // design and the slot are written within the same batch.
    bb::SettingsStore::Batch batch(store);
    design::write_record(settings_keys::design, blocks);
    if (slots) slots->save_into_current_slot(blocks);
  } catch (const std::exception& e) {
    bb::log_error(bb::str("Design save failed: ", e.what()));
    written = false;
  }
  // A write the store refused, or a record that does not read back as written, is no save; nor
  // is one into a store that lives in memory (its folder read-only, its disk full), which would
  // keep nothing past this run.
  if (!written || !store.persistent() || store.write_failures() != failures_before ||
      !same_record(design::read_record(settings_keys::design), blocks)) {
    bb::log_error("Design save failed: the store did not keep the design");
    tell("Save failed: the design could not be stored. Your robot is unchanged; try again.");
    return;
  }
  bb::load_scene(scene::lobby);
}

void Scr_InventoryCraft::getGG(const std::string& text) { bb::log_info(text); }

void Scr_InventoryCraft::Btn_Help() {
  if (help) help->set_active(!help->active_self());
}

void Scr_InventoryCraft::Btn_Back() {
  // Only SAVE keeps a design: leaving with blocks changed since the editor opened loses them.
  const Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  // design_changed compares the blocks alone, so turning the ghost does not hold the player back
  // here.
  if (panel && panel->design_changed() && !warned_unsaved_) {
    warned_unsaved_ = true;
    tell("Not saved: SAVE keeps your changes, BACK again leaves without them.");
    return;
  }
  bb::load_scene(scene::lobby);
}

void Scr_InventoryCraft::tell(const std::string& line) {
  if (txt_message) txt_message->text = line;
  // Drops the timer of an earlier line, which would otherwise wipe this one too soon: with lines
  // at 0 s and 5 s, the second would vanish at 8 s instead of 13 s.
  cancel_invoke("clear_message");
  if (!line.empty()) invoke("clear_message", message_seconds);
}

void Scr_InventoryCraft::clear_message() {
  if (txt_message) txt_message->text.clear();
}

void Scr_InventoryCraft::update() {
  // Over the budget the bar and the text turn red: the save is refused until blocks go.
  const bool over = point > point_max;
  // Guards the division below; 60 spent of 120 sets the slider to 0.5.
  if (slider_point && point_max != 0) {
    slider_point->set_value(static_cast<float>(point) / static_cast<float>(point_max));
    if (slider_point->fill)
      if (auto* bar = slider_point->fill->object().get_component<bb::SpriteImage>())
        bar->color = over ? bb::Color(0.93f, 0.25f, 0.2f, 1.0f) : bb::Color(1.0f, 0.69f, 0.23f, 1.0f);
  }
  if (txt_point) {
    txt_point->text = bb::str(point, "/", point_max);
    txt_point->color = over ? bb::Color(1.0f, 0.35f, 0.3f, 1.0f) : bb::Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

// point_max is a public field, so the cap is applied once more late in the frame, whatever has
// been written to it.
void Scr_InventoryCraft::late_update() { point_max = std::min(point_max, budget_cap); }

// awake and tell start "getPoingRe" and "clear_message" by these strings, so a rename has to cover
// those calls as well.
void Scr_InventoryCraft::describe(bb::Describe<Scr_InventoryCraft>& d) {
  d.field("slider_point", &Scr_InventoryCraft::slider_point)
      .field("txt_point", &Scr_InventoryCraft::txt_point)
      .field("ghost", &Scr_InventoryCraft::ghost)
      .field("hero", &Scr_InventoryCraft::hero)
      .field("tranform_inven", &Scr_InventoryCraft::tranform_inven)
      .field("Car1", &Scr_InventoryCraft::Car1)
      .field("help", &Scr_InventoryCraft::help)
      .field("txt_message", &Scr_InventoryCraft::txt_message)
      .field("slots", &Scr_InventoryCraft::slots)
      .method("getPointMax", &Scr_InventoryCraft::getPointMax)
      .method("getItemCraft", &Scr_InventoryCraft::getItemCraft)
      .method("Play_Load_Begin", &Scr_InventoryCraft::Play_Load_Begin)
      .method("CarBegin", &Scr_InventoryCraft::CarBegin)
      .method("setPoint", &Scr_InventoryCraft::setPoint)
      .method("getPoingRe", &Scr_InventoryCraft::getPoingRe)
      .method("Play_Save", &Scr_InventoryCraft::Play_Save)
      .method("getGG", &Scr_InventoryCraft::getGG)
      .method("Btn_Help", &Scr_InventoryCraft::Btn_Help)
      .method("Btn_Back", &Scr_InventoryCraft::Btn_Back)
      .method("clear_message", &Scr_InventoryCraft::clear_message);
}

BB_REGISTER_COMPONENT(Scr_InventoryCraft);

}  // namespace boxbots

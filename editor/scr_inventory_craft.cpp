#include "editor/scr_inventory_craft.hpp"

#include <algorithm>
#include <exception>

#include "editor/design_readout.hpp"
#include "editor/design_record.hpp"
#include "editor/design_slots.hpp"
#include "editor/part_sample.hpp"
#include "editor/scr_btn_box.hpp"
#include "editor/scr_game_data.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

namespace {

thread_local Ref<Scr_InventoryCraft> instance;

constexpr std::string_view lobby_scene = "room_name";

bool same_record(const std::vector<design::StoredBlock>& a, const std::vector<design::StoredBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].position != b[i].position || a[i].euler != b[i].euler) return false;
  return true;
}

}  // namespace

Scr_InventoryCraft* Scr_InventoryCraft::In() { return instance.get(); }

Transform* Scr_InventoryCraft::container() const {
  if (!hero) return nullptr;
  const auto* robot = hero->object().get_component<boxbots::Player_Control>();
  return robot ? robot->box.get() : nullptr;
}

void Scr_InventoryCraft::awake() {
  log_info("Re!!!");
  if (ghost) ghost->set_active(true);
  if (help) help->set_active(false);
  getPointMax();
  instance.reset(this);
  boxbots::EditorBudget::install(this);
  getItemCraft(0);
  if (design::has_design())
    Play_Load_Begin();
  else
    CarBegin();
  invoke_repeating("getPoingRe", 5.0f, 5.0f);
}

void Scr_InventoryCraft::on_destroy() {
  if (boxbots::EditorBudget::In() == this) boxbots::EditorBudget::install(nullptr);
  if (instance.get() == this) instance.reset();
}

void Scr_InventoryCraft::getPointMax() {
  point_max = budget_base;
  SettingsStore& store = settings();
  if (!store.has_key("exp")) store.set_int("exp", 0);
  const std::int32_t extra = store.has_key("pointmax") ? store.get_int("pointmax") : 0;
  // Widened so that a huge stored counter cannot overflow on the way to the cap.
  point_max = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{budget_base} + extra, budget_cap));
}

void Scr_InventoryCraft::getItemCraft(std::int32_t category) {
  if (!tranform_inven) return;
  for (Transform* button : tranform_inven->children()) destroy(button->object());
  if (category < 0 || category > 3) return;
  // Another kind of part starts unturned: a turn chosen for armour rarely suits a jet.
  if (category != category_ && ghost) ghost->transform().set_rotation(identity_rotation());
  category_ = category;
  const Scr_GameData* catalogue = Scr_GameData::In();
  const Template* button_template = load_template("BtnItem");
  if (!catalogue || !button_template) return;
  for (const TemplateRef& entry : catalogue->items(category)) {
    const Template* part = entry.get();
    if (!part) continue;
    SceneObject& button = instantiate(*button_template, Vec3(0.0f), identity_rotation());
    button.transform().set_parent(&*tranform_inven, /*keep_world=*/false);
    auto* btn = button.get_component<ScrBtnBox>();
    if (!btn) continue;
    const SceneObject& sample = part_sample(*part);
    btn->item_obj = entry;
    if (const SpriteRenderer* look = own_sprite(sample); look && btn->item_img) {
      btn->item_img->set_sprite(look->sprite());
      btn->item_img->color = look->color();
    }
    if (category != 2) continue;
    const SpriteRenderer* overlay = first_child_sprite(sample);
    SceneObject& second = create_object("overlay");
    second.transform().set_parent(&button.transform(), /*keep_world=*/false);
    auto& rect = second.add_component<UiRect>();
    if (btn->item_img)
      if (const auto* img_rect = btn->item_img->object().get_component<UiRect>()) {
        rect.anchor_min = img_rect->anchor_min;
        rect.anchor_max = img_rect->anchor_max;
        rect.pivot = img_rect->pivot;
        rect.size = img_rect->size;
        rect.offset = img_rect->offset;
      }
    auto& image = second.add_component<SpriteImage>();
    image.keep_aspect = true;
    image.pointer_target = false;
    image.set_sprite(overlay ? overlay->sprite() : nullptr);
    if (overlay) image.color = overlay->color();
  }
}

void Scr_InventoryCraft::add_block(const Template& part, Vec3 local_position, Quat local_rotation) {
  Transform* box = container();
  if (!box) return;
  SceneObject& block = instantiate(part, local_position, local_rotation);
  block.transform().set_parent(box, /*keep_world=*/false);
  if (auto* scr = block.get_component<boxbots::ScrBox>()) scr->ToHero = true;
}

void Scr_InventoryCraft::Play_Load_Begin() {
  Transform* box = container();
  if (!box) return;
  for (Transform* block : box->children()) destroy(block->object());
  if (design::has_design())
    design::for_each_stored_block([&](const design::StoredBlock& entry, const Template& part) {
      log_info(str("Load:", entry.name));
      add_block(part, entry.position, entry.rotation());
    });
  setPoint();
}

void Scr_InventoryCraft::CarBegin() {
  if (!Car1) return;
  for (Transform* child : Car1->children()) {
    const Template* part = load_template(child->object().name());
    if (!part) continue;
    add_block(*part, child->local_position(), child->rotation());
  }
  setPoint();
}

void Scr_InventoryCraft::setPoint() {
  point = 0;
  if (Transform* box = container())
    for (Transform* block : box->children())
      if (const auto* scr = block->object().get_component<boxbots::ScrBox>()) point += scr->point;
}

void Scr_InventoryCraft::getPoingRe() {
  getPointMax();
  setPoint();
}

void Scr_InventoryCraft::Play_Save() {
  getPoingRe();
  point_max = std::min(point_max, budget_cap);
  if (point > point_max) return;
  Transform* box = container();
  if (!box) return;
  // Loose blocks fall off as soon as the robot is built in the match: say so once, and let a
  // second SAVE keep them all the same.
  if (!warned_loose_ && hero)
    if (const int loose = edited_links(*hero, *box).loose(); loose > 0) {
      warned_loose_ = true;
      tell(str(loose, loose == 1 ? " block is" : " blocks are",
               " not linked to the core and fall off in the match (red). SAVE again to keep them anyway."));
      return;
    }
  // Blocks deleted in this frame are still children until its end; they are not part of the
  // design the player sees, so they are not saved.
  const std::vector<design::StoredBlock> blocks = design::blocks_of(*box);
  SettingsStore& store = settings();
  const std::uint64_t failures_before = store.write_failures();
  bool written = true;
  try {
    SettingsStore::Batch batch(store);
    design::write_record("slot0", blocks);
    if (slots) slots->save_into_current_slot(blocks);
  } catch (const std::exception& e) {
    log_error(str("Design save failed: ", e.what()));
    written = false;
  }
  // A write the store refused, or a record that does not read back as written, is no save; nor
  // is one into a store that lives in memory (its folder read-only, its disk full), which would
  // keep nothing past this run.
  if (!written || !store.persistent() || store.write_failures() != failures_before ||
      !same_record(design::read_record("slot0"), blocks)) {
    log_error("Design save failed: the store did not keep the design");
    tell("Save failed: the design could not be stored. Your robot is unchanged; try again.");
    return;
  }
  load_scene(lobby_scene);
}

void Scr_InventoryCraft::getGG(const std::string& text) { log_info(text); }

void Scr_InventoryCraft::Btn_Help() {
  if (help) help->set_active(!help->active_self());
}

void Scr_InventoryCraft::Btn_Back() {
  // Only SAVE keeps a design: leaving with blocks changed since the editor opened loses them.
  const Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  if (panel && panel->design_changed() && !warned_unsaved_) {
    warned_unsaved_ = true;
    tell("Not saved: SAVE keeps your changes, BACK again leaves without them.");
    return;
  }
  load_scene(lobby_scene);
}

void Scr_InventoryCraft::tell(const std::string& line) {
  if (txt_message) txt_message->text = line;
  cancel_invoke("clear_message");
  if (!line.empty()) invoke("clear_message", message_seconds);
}

void Scr_InventoryCraft::clear_message() {
  if (txt_message) txt_message->text.clear();
}

void Scr_InventoryCraft::update() {
  // Over the budget the bar and the text turn red: the save is refused until blocks go.
  const bool over = point > point_max;
  if (slider_point && point_max != 0) {
    slider_point->set_value(static_cast<float>(point) / static_cast<float>(point_max));
    if (slider_point->fill)
      if (auto* bar = slider_point->fill->object().get_component<SpriteImage>())
        bar->color = over ? Color(0.93f, 0.25f, 0.2f, 1.0f) : Color(1.0f, 0.69f, 0.23f, 1.0f);
  }
  if (txt_point) {
    txt_point->text = str(point, "/", point_max);
    txt_point->color = over ? Color(1.0f, 0.35f, 0.3f, 1.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

void Scr_InventoryCraft::late_update() { point_max = std::min(point_max, budget_cap); }

void Scr_InventoryCraft::describe(Describe<Scr_InventoryCraft>& d) {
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

}  // namespace bb

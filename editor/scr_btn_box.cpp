/*
 * Lets a palette button select its part. A press runs select, which shows the ghost, dresses it
 * from the part's sample and hands the reference to Scr_Mobile_Tud; update then compares the
 * panel's reference with the button's own to colour the frame, so a button stores no selection
 * state.
 */
#include "editor/scr_btn_box.hpp"

#include "editor/part_sample.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "editor/scr_temp_box.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

void ScrBtnBox::start() {
  const bb::Template* part = item_obj.get();
  if (part && item_point) item_point->text = std::to_string(part_value(*part));
}

void ScrBtnBox::update() {
  if (!frame) return;
  const Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  // An empty reference is ruled out first, as two empty ones could compare equal and light a
  // button that offers nothing.
  const bool chosen = panel && !item_obj.empty() && panel->item_obj.path() == item_obj.path();
  frame->color = chosen ? bb::Color(1.0f, 0.83f, 0.3f, 1.0f) : bb::Color(0.16f, 0.2f, 0.27f, 1.0f);
}

void ScrBtnBox::select() {
  const bb::Template* part = item_obj.get();
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  // Without a part or a controller the old selection stays; a missing ghost merely skips the
  // dressing.
  if (!part || !craft) return;
  bb::SceneObject* ghost = craft->ghost.get();
  if (ghost) ghost->set_active(true);
  const bb::SceneObject& sample = part_sample(*part);
  if (ghost)
    if (auto* temp = ghost->get_component<ScrTempBox>()) temp->show(own_sprite(sample), first_child_sprite(sample));
  if (Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In()) panel->item_obj = item_obj;
}

void ScrBtnBox::on_pointer_press(const bb::PointerInfo&) { select(); }

void ScrBtnBox::describe(bb::Describe<ScrBtnBox>& d) {
  d.field("item_img", &ScrBtnBox::item_img)
      .field("item_point", &ScrBtnBox::item_point)
      .field("item_obj", &ScrBtnBox::item_obj)
      .field("frame", &ScrBtnBox::frame)
      .method("select", &ScrBtnBox::select);
}

BB_REGISTER_COMPONENT(ScrBtnBox);

}  // namespace boxbots

#include "editor/editor_keyboard.hpp"

#include <vector>

#include "editor/scr_btn_box.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "platform/ui/text_input.hpp"

namespace bb {

void EditorKeyboard::update() {
  if (typing_ || TextInput::focused_field()) return;
  for (const KeyPress& key : input().key_presses()) press(key);
}

void EditorKeyboard::late_update() { typing_ = TextInput::focused_field() != nullptr; }

void EditorKeyboard::press(const KeyPress& key) {
  Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  if (!panel || !craft) return;
  if (key.ctrl) {
    if ((key.key == Key::z && key.shift) || key.key == Key::y) panel->Btn_Redo();
    else if (key.key == Key::z) panel->Btn_Undo();
    else if (key.key == Key::s && !key.repeat) craft->Play_Save();
    return;
  }
  switch (key.key) {
    case Key::up: panel->step_ghost(0, 1); break;
    case Key::down: panel->step_ghost(0, -1); break;
    case Key::left: panel->step_ghost(-1, 0); break;
    case Key::right: panel->step_ghost(1, 0); break;
    case Key::enter:
    case Key::space: panel->btnCraft(); break;
    case Key::delete_key:
    case Key::backspace: panel->btnDele(); break;
    case Key::r: panel->btnRot(); break;
    case Key::digit1: craft->getItemCraft(0); break;
    case Key::digit2: craft->getItemCraft(1); break;
    case Key::digit3: craft->getItemCraft(2); break;
    case Key::digit4: craft->getItemCraft(3); break;
    case Key::tab: pick_next_part(key.shift ? -1 : 1); break;
    case Key::m: panel->Btn_Mirror(); break;
    case Key::c:
      if (readout) readout->Btn_Cuts();
      break;
    case Key::h:
    case Key::f1: craft->Btn_Help(); break;
    case Key::escape:
      if (craft->help && craft->help->active_self()) craft->Btn_Help();
      break;
    default: break;
  }
}

void EditorKeyboard::pick_next_part(int step) {
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  const Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  if (!craft || !panel || !craft->tranform_inven) return;
  std::vector<ScrBtnBox*> buttons;
  int current = -1;
  for (Transform* child : craft->tranform_inven->children()) {
    if (child->object().destroy_pending()) continue;
    if (auto* b = child->object().get_component<ScrBtnBox>()) {
      if (b->item_obj.path() == panel->item_obj.path()) current = static_cast<int>(buttons.size());
      buttons.push_back(b);
    }
  }
  if (buttons.empty()) return;
  const int n = static_cast<int>(buttons.size());
  const int next = current < 0 ? (step > 0 ? 0 : n - 1) : ((current + step) % n + n) % n;
  buttons[static_cast<std::size_t>(next)]->select();
}

void EditorKeyboard::describe(Describe<EditorKeyboard>& d) { d.field("readout", &EditorKeyboard::readout); }

BB_REGISTER_COMPONENT(EditorKeyboard);

}  // namespace bb

/*
 * Turns key presses into calls on the editor's panel, palette and readout. update passes on the
 * frame's presses unless a text field has the focus or had it when late_update last ran.
 */
#include "editor/editor_keyboard.hpp"

#include <vector>

#include "editor/scr_btn_box.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "platform/ui/text_input.hpp"

namespace boxbots {

void EditorKeyboard::update() {
  if (typing_ || bb::TextInput::focused_field()) return;
  for (const bb::KeyPress& key : bb::input().key_presses()) press(key);
}

// Must run after this frame's update, so that the next update still knows about a field that has
// just let go.
void EditorKeyboard::late_update() { typing_ = bb::TextInput::focused_field() != nullptr; }

void EditorKeyboard::press(const bb::KeyPress& key) {
  Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  if (!panel || !craft) return;
  if (key.ctrl) {
    // Redo is tested first because Ctrl+Shift+Z would also match the plain z test for undo. Save
    // ignores key repeat, so holding Ctrl+S saves once.
    if ((key.key == bb::Key::z && key.shift) || key.key == bb::Key::y)
      panel->Btn_Redo();
    else if (key.key == bb::Key::z)
      panel->Btn_Undo();
    else if (key.key == bb::Key::s && !key.repeat)
      craft->Play_Save();
    // Ctrl combinations end here, so Ctrl+C does not also toggle the cut-point view.
    return;
  }
  switch (key.key) {
    case bb::Key::up: panel->step_ghost(0, 1); break;
    case bb::Key::down: panel->step_ghost(0, -1); break;
    case bb::Key::left: panel->step_ghost(-1, 0); break;
    case bb::Key::right: panel->step_ghost(1, 0); break;
    case bb::Key::enter:
    case bb::Key::space: panel->btnCraft(); break;
    case bb::Key::delete_key:
    case bb::Key::backspace: panel->btnDele(); break;
    case bb::Key::r: panel->btnRot(); break;
    case bb::Key::digit1: craft->getItemCraft(0); break;
    case bb::Key::digit2: craft->getItemCraft(1); break;
    case bb::Key::digit3: craft->getItemCraft(2); break;
    case bb::Key::digit4: craft->getItemCraft(3); break;
    case bb::Key::tab: pick_next_part(key.shift ? -1 : 1); break;
    case bb::Key::m: panel->Btn_Mirror(); break;
    case bb::Key::c:
      if (readout) readout->Btn_Cuts();
      break;
    case bb::Key::h:
    case bb::Key::f1: craft->Btn_Help(); break;
    case bb::Key::escape:
      // The check keeps Escape from calling Btn_Help while the panel is closed, as H and F1 use
      // the same call to open it.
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
  for (bb::Transform* child : craft->tranform_inven->children()) {
    if (child->object().destroy_pending()) continue;
    if (auto* b = child->object().get_component<ScrBtnBox>()) {
      // The current part is recognised by its path; when no button matches, current stays -1.
      if (b->item_obj.path() == panel->item_obj.path()) current = static_cast<int>(buttons.size());
      buttons.push_back(b);
    }
  }
  if (buttons.empty()) return;
  const int n = static_cast<int>(buttons.size());
  // The remainder of a negative number is negative in C++, hence the added n: with five buttons,
  // stepping back from 0 gives (-1 + 5) % 5 = 4. With no current part, Tab starts at the first
  // button and Shift+Tab at the last.
  const int next = current < 0 ? (step > 0 ? 0 : n - 1) : ((current + step) % n + n) % n;
  buttons[static_cast<std::size_t>(next)]->select();
}

void EditorKeyboard::describe(bb::Describe<EditorKeyboard>& d) { d.field("readout", &EditorKeyboard::readout); }

BB_REGISTER_COMPONENT(EditorKeyboard);

}  // namespace boxbots

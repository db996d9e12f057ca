#pragma once
// The editor from the keyboard (desktop): arrows move the ghost a cell, Enter or Space places,
// Delete or Backspace deletes, R rotates, 1 to 4 choose the palette category, Tab (Shift+Tab)
// picks the next (previous) part of the palette, Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes,
// M toggles mirror mode, C the cut-point view, H or F1 the help panel (Escape closes it), Ctrl+S
// saves. Nothing happens while a text field is being edited.

#include "editor/design_readout.hpp"
#include "platform/core/core.hpp"
#include "platform/input/input.hpp"

namespace boxbots {

class EditorKeyboard : public bb::Component {
  BB_COMPONENT(EditorKeyboard)
 public:
  bb::Ref<DesignReadout> readout;

  // One key press, as from the keyboard.
  void press(const bb::KeyPress& key);

  void update() override;
  void late_update() override;
  static void describe(bb::Describe<EditorKeyboard>& d);

 private:
  void pick_next_part(int step);
  // A text field was being edited at the end of the last frame: the Enter or Escape that ends
  // the edit arrives in this frame's keys after the field has let go.
  bool typing_ = false;
};

}  // namespace boxbots

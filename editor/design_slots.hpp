#pragma once
// Design slots and share codes.
//
// Slots 1 to 3 keep whole designs in records of the design's own shape under "slot1".."slot3",
// each with a name the player gives it ("slot_title1".."slot_title3", 24 characters at most);
// "slot0" stays the design the match builds. Choosing a slot that holds a design copies it into
// "slot0" (one commit) and opens it; the chosen slot ("slot_pick") is saved along with "slot0" at
// every save. A share code (share_code.hpp) of the design on screen can be exported into the
// code field, and a pasted code imported as one undoable edit; a code that is damaged, from
// another version, or names parts or cells this editor does not have changes nothing and says why.

#include <string>
#include <vector>

#include "design/design_record.hpp"
#include "platform/core/core.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_input.hpp"

namespace boxbots {

class DesignSlots : public bb::Component {
  BB_COMPONENT(DesignSlots)
 public:
  static constexpr int slot_count = 3;
  static constexpr int max_blocks = design::max_blocks;  // the grid's cells

  static constexpr std::size_t max_title = 24;  // characters

  bb::Ref<bb::TextInput> code_field;
  bb::Ref<bb::TextInput> name_field;  // the chosen slot's name
  bb::Ref<bb::Text> txt_slots;        // which slot is chosen and what each holds

  // "slot1" .. "slot3".
  static std::string prefix(int slot);
  // The chosen slot, 0 for none.
  int chosen() const;
  // A slot's name; "" when it has none.
  static std::string title(int slot);

  void Btn_Slot(std::int32_t slot);
  void Btn_Export();
  void Btn_Import();
  // Names the chosen slot (white space around the name is dropped).
  void Rename(std::string name);
  // Imports a code: true when the design on screen was replaced.
  bool import_code(const std::string& code);

  // Called by the save, inside its batch.
  void save_into_current_slot(const std::vector<design::StoredBlock>& blocks);

  void start() override;
  static void describe(bb::Describe<DesignSlots>& d);

 private:
  // Writes which slot is chosen and what each holds into txt_slots. Only this component and the
  // save it is called from write the slots while the editor is open, so each of them refreshes
  // the list when it has written.
  void show_slots();
  // Empty when the blocks fit this editor: catalogue parts on free grid cells.
  std::string misfit(const std::vector<design::StoredBlock>& blocks) const;
};

}  // namespace boxbots

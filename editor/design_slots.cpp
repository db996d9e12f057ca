/*
 * Keeps designs in numbered slots and passes them in and out as share codes. A slot being opened
 * and a code being imported both have to get through misfit before the design changes. The slot's
 * blocks then overwrite the stored current design and the editor loads it, while imported blocks
 * go to the panel as an edit and are not stored here. The chosen slot lives in the settings and is
 * read afresh through chosen(), and show_slots rewrites the list after a change to a slot, a title
 * or the choice.
 */
#include "editor/design_slots.hpp"

#include <cmath>
#include <set>
#include <utility>

#include "design/settings_keys.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "editor/scr_mobile_tud.hpp"
#include "editor/share_code.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

namespace {

std::string title_key(int slot) { return bb::str(settings_keys::design_slot_title.key, slot); }

// Without an editor instance the message is dropped.
void tell(const std::string& line) {
  if (Scr_InventoryCraft* craft = Scr_InventoryCraft::In()) craft->tell(line);
}
}  // namespace

std::string DesignSlots::prefix(int slot) { return bb::str(settings_keys::design_slots.key, slot); }

std::string DesignSlots::title(int slot) { return bb::settings().get_string(title_key(slot)); }

void DesignSlots::start() {
  if (name_field) name_field->set_text(title(chosen()));
  show_slots();
}

void DesignSlots::Rename(std::string name) {
  const int s = chosen();
  const auto first = name.find_first_not_of(" \t");
  // "  Tank " becomes "Tank", and a name of blanks alone becomes empty, which the slot list treats
  // as no name. The last search cannot fail once the first has found a character.
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
  // With no slot chosen there is no key to store the name under, so the field is cleared; an empty
  // name is passed over without a message.
  if (s == 0) {
    if (!name.empty()) tell("Choose a slot first, then name it.");
    if (name_field) name_field->set_text("");
    return;
  }
  // Cut on a character boundary.
  std::size_t bytes = 0;
  // Each pass takes one lead byte and the UTF-8 continuation bytes (10xxxxxx) after it. A name of
  // 30 two-byte letters is thus cut to 24 letters, 48 bytes, with none split.
  for (std::size_t chars = 0; bytes < name.size() && chars < max_title; ++chars) {
    ++bytes;
    while (bytes < name.size() && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  name.resize(bytes);
  bb::settings().set_string(title_key(s), name);
  // The field is set to the trimmed and shortened name, so it shows what was stored.
  if (name_field) name_field->set_text(name);
  show_slots();
}

// A stored pick outside the slots, such as 7, counts as none.
int DesignSlots::chosen() const {
  const int s = bb::settings().get_int(settings_keys::design_slot_pick);
  return s >= 1 && s <= slot_count ? s : 0;
}

void DesignSlots::save_into_current_slot(const std::vector<design::StoredBlock>& blocks) {
  if (const int s = chosen()) design::write_record(prefix(s), blocks);
  show_slots();
}

// Returns the first problem found, worded to follow "cannot be opened:" or "Import failed:" in the
// callers' messages.
std::string DesignSlots::misfit(const std::vector<design::StoredBlock>& blocks) const {
  if (blocks.size() > static_cast<std::size_t>(max_blocks)) return "it has more blocks than the grid has cells";
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  const Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  const bb::Vec3 origin = craft && craft->hero ? craft->hero->position() : bb::Vec3(0.0f);
  // Block positions are relative to the core, which holds cell (0, 0) from the start, so a block
  // placed there is refused as sharing a cell.
  std::set<std::pair<long, long>> taken{{0, 0}};
  for (const design::StoredBlock& b : blocks) {
    // This has to come before the rounding below, since lround has no defined result for NaN or
    // infinity.
    if (!std::isfinite(b.position.x) || !std::isfinite(b.position.y) || !std::isfinite(b.position.z) ||
        !std::isfinite(b.euler.x) || !std::isfinite(b.euler.y) || !std::isfinite(b.euler.z))
      return "a block has no proper place";
    if (!design::is_catalogued_part(b.name)) return bb::str("it uses a part this game does not have ('", b.name, "')");
    // Cells are compared after rounding, so x = 0.9 and x = 1.2 in the same row clash; z plays no
    // part.
    if (!taken.insert({std::lround(b.position.x), std::lround(b.position.y)}).second) return "two blocks share a cell";
    // The panel tests world positions, hence the hero's position is added.
    if (panel && !panel->is_grid_cell(origin + b.position)) return "a block lies outside the grid";
  }
  return {};
}

void DesignSlots::Btn_Slot(std::int32_t slot) {
  if (slot < 1 || slot > slot_count) return;
  // The choice is stored before the slot is read, so an empty slot stays chosen and the next save
  // can fill it.
  bb::settings().set_int(settings_keys::design_slot_pick, slot);
  if (name_field) name_field->set_text(title(slot));
  show_slots();
  // A count no design of this grid can have is not read at all.
  if (design::stored_count(prefix(slot)) > max_blocks) {
    tell(bb::str("Slot ", slot, " cannot be opened: it has more blocks than the grid has cells."));
    return;
  }
  const std::vector<design::StoredBlock> blocks = design::read_record(prefix(slot));
  if (blocks.empty()) {
    tell(bb::str("Slot ", slot, " is empty: Save keeps the design on screen there."));
    return;
  }
  // Everything that can refuse the slot has to run before write_record, which replaces the current
  // design.
  if (const std::string why = misfit(blocks); !why.empty()) {
    tell(bb::str("Slot ", slot, " cannot be opened: ", why, "."));
    return;
  }
  design::write_record(settings_keys::design, blocks);
  // Reading the record back shows whether the store kept it; if the block counts differ, the
  // editor is not reloaded.
  if (design::read_record(settings_keys::design).size() != blocks.size()) {
    tell("Could not switch slots: the store did not keep the design.");
    return;
  }
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  if (!craft) return;
  craft->Play_Load_Begin();
  // The undo steps belong to the design that was on screen before, so they are dropped when
  // another slot is opened.
  if (Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In()) panel->forget_history();
  tell(bb::str("Slot ", slot, " opened (", blocks.size(), " blocks). It is now the design you play."));
}

void DesignSlots::Btn_Export() {
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  const bb::Transform* box = craft ? craft->container() : nullptr;
  if (!box || !code_field) return;
  std::string error;
  const auto code = share_code::encode(design::blocks_of(*box), &error);
  if (!code) {
    tell(bb::str("No code: ", error, "."));
    return;
  }
  // The field is written only once encoding has succeeded, so a failure leaves its text alone.
  // Focusing and selecting it lets Ctrl+C copy the code at once.
  code_field->set_text(*code);
  code_field->focus();
  code_field->select_all();
  tell("Share code ready: copy it with Ctrl+C.");
}

void DesignSlots::Btn_Import() {
  if (code_field) import_code(code_field->text());
}

// Each failure returns before apply_design, the only step that changes the design, so a refused
// code leaves the screen as it was.
bool DesignSlots::import_code(const std::string& code) {
  std::string error;
  const auto blocks = share_code::decode(code, &error);
  if (!blocks) {
    tell(bb::str("Import failed: ", error, ". Nothing changed."));
    return false;
  }
  if (const std::string why = misfit(*blocks); !why.empty()) {
    tell(bb::str("Import failed: ", why, ". Nothing changed."));
    return false;
  }
  Scr_Mobile_Tud* panel = Scr_Mobile_Tud::In();
  if (!panel) return false;
  panel->apply_design(*blocks);
  tell(bb::str("Imported ", blocks->size(), " blocks. Save to keep them; Undo takes them back."));
  return true;
}

// A chosen slot 2 named Tank with 12 blocks reads "> SLOT 2 'Tank': 12 blocks". Only the stored
// counts are read, not the blocks, and a count below 1 shows as empty.
void DesignSlots::show_slots() {
  if (!txt_slots) return;
  std::string line;
  const int now = chosen();
  for (int s = 1; s <= slot_count; ++s) {
    const int n = design::stored_count(prefix(s));
    const std::string name = title(s);
    line += bb::str(s == now ? "> " : "  ", "SLOT ", s, name.empty() ? std::string() : bb::str(" '", name, "'"), ": ",
                    n >= 1 ? bb::str(n, " blocks") : std::string("empty"), "\n");
  }
  txt_slots->text = line;
}

void DesignSlots::describe(bb::Describe<DesignSlots>& d) {
  d.field("code_field", &DesignSlots::code_field)
      .field("name_field", &DesignSlots::name_field)
      .field("txt_slots", &DesignSlots::txt_slots)
      .method("Btn_Slot", &DesignSlots::Btn_Slot)
      .method("Btn_Export", &DesignSlots::Btn_Export)
      .method("Btn_Import", &DesignSlots::Btn_Import)
      .method("Rename", &DesignSlots::Rename);
}

BB_REGISTER_COMPONENT(DesignSlots);

}  // namespace boxbots

#include "design/design_record.hpp"

#include <algorithm>
#include <cmath>

#include "design/scr_game_data.hpp"
#include "design/settings_keys.hpp"
#include "platform/core/core.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots::design {

namespace {

// The record comes from a file anyone can edit: a value that physics or the renderer cannot take
// (NaN, infinity, a block far outside any robot) must never reach them.
bool in_range(const StoredBlock& b) {
  for (float v : {b.position.x, b.position.y, b.position.z})
    if (!std::isfinite(v) || std::abs(v) > max_block_offset) return false;
  for (float v : {b.euler.x, b.euler.y, b.euler.z})
    if (!std::isfinite(v) || std::abs(v) > max_block_angle) return false;
  return true;
}

StoredBlock read_entry(std::string_view prefix, int index) {
  const bb::SettingsStore& store = bb::settings();
  StoredBlock b;
  b.index = index;
  b.name = store.get_string(entry_key(prefix, index, "name"));
  b.position = bb::Vec3(store.get_float(entry_key(prefix, index, "px")),
                        store.get_float(entry_key(prefix, index, "py")),
                        store.get_float(entry_key(prefix, index, "pz")));
  b.euler = bb::Vec3(store.get_float(entry_key(prefix, index, "rx")), store.get_float(entry_key(prefix, index, "ry")),
                     store.get_float(entry_key(prefix, index, "rz")));
  return b;
}
}  // namespace

std::string entry_key(int index, std::string_view field) { return entry_key(settings_keys::design, index, field); }

// Every child, in child order, as one batch: a process killed half-way through a save leaves
// the previous record whole.
static void write_batch(const bb::Transform& container) {
  std::vector<StoredBlock> blocks;
  for (const bb::Transform* block : container.children()) {
    StoredBlock b;
    b.index = static_cast<int>(blocks.size());
    b.name = block->object().name();
    b.position = block->local_position();
    // The angles the engine reports for the block in the editor scene; the editor keeps its
    // robot unrotated, so these are the block's angles relative to the container as well.
    b.euler = block->euler_angles();
    blocks.push_back(std::move(b));
  }
  write_record(settings_keys::design, blocks);
}

bool write(const bb::Transform& container) {
  const bb::SettingsStore& store = bb::settings();
  const std::uint64_t failures_before = store.write_failures();
  write_batch(container);
  const bool kept = store.persistent() && store.write_failures() == failures_before;
  if (!kept) bb::log_error("Design not saved: the settings store cannot keep it");
  return kept;
}

int stored_count() { return stored_count(settings_keys::design); }

bool has_design() { return stored_count() >= 1; }

StoredBlock read_entry(int index) { return read_entry(settings_keys::design, index); }

int readable_count() { return std::min(stored_count(), max_blocks); }

// Only what the parts catalogue lists may be built: a design naming "Player" or another
// networked template must not create it.
bool is_catalogued_part(const std::string& name) {
  const Scr_GameData* catalogue = Scr_GameData::In();
  if (!catalogue) return false;
  for (int category = Scr_GameData::box; category <= Scr_GameData::armor; ++category)
    for (const bb::TemplateRef& item : catalogue->items(category))
      if (item.path() == name) return true;
  return false;
}

const bb::Template* buildable_part(const StoredBlock& block) {
  if (!in_range(block) || block.name.empty() || !is_catalogued_part(block.name)) return nullptr;
  return bb::load_template(block.name);
}

const bb::Template* checked_part(const StoredBlock& block) {
  const bb::Template* part = buildable_part(block);
  if (part) return part;
  if (!in_range(block))
    bb::log_warn(bb::str("Design entry ", block.index, " skipped: position or angle out of range"));
  else
    bb::log_warn(bb::str("Design entry ", block.index, " skipped: no part template '", block.name, "'"));
  return nullptr;
}

int for_each_stored_block(const std::function<void(const StoredBlock&, const bb::Template&)>& build) {
  int built = 0;
  if (stored_count() > max_blocks)
    bb::log_warn(bb::str("Design of ", stored_count(), " blocks: only the first ", max_blocks, " are read"));
  for (int i = 0; i < readable_count(); ++i) {
    const StoredBlock block = read_entry(i);
    const bb::Template* part = checked_part(block);
    if (!part) continue;
    build(block, *part);
    ++built;
  }
  return built;
}

std::string entry_key(std::string_view prefix, int index, std::string_view field) {
  std::string key(prefix);
  key += '_';
  key += std::to_string(index);
  key += field;
  return key;
}

int stored_count(std::string_view prefix) { return bb::settings().get_int(prefix); }

std::vector<StoredBlock> read_record(std::string_view prefix) {
  std::vector<StoredBlock> blocks;
  // A count no editor can have written (10^9 from a hand-edited file) must not freeze the reader.
  const int count = std::min(stored_count(prefix), max_blocks);
  for (int i = 0; i < count; ++i) blocks.push_back(read_entry(prefix, i));
  return blocks;
}

void write_record(std::string_view prefix, const std::vector<StoredBlock>& blocks) {
  bb::SettingsStore& store = bb::settings();
  bb::SettingsStore::Batch batch(store);
  store.set_int(prefix, static_cast<int>(blocks.size()));
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const int i = static_cast<int>(n);
    const StoredBlock& b = blocks[n];
    store.set_string(entry_key(prefix, i, "name"), b.name);
    store.set_float(entry_key(prefix, i, "px"), b.position.x);
    store.set_float(entry_key(prefix, i, "py"), b.position.y);
    store.set_float(entry_key(prefix, i, "pz"), b.position.z);
    store.set_float(entry_key(prefix, i, "rx"), b.euler.x);
    store.set_float(entry_key(prefix, i, "ry"), b.euler.y);
    store.set_float(entry_key(prefix, i, "rz"), b.euler.z);
  }
}

std::vector<StoredBlock> blocks_of(const bb::Transform& container) {
  std::vector<StoredBlock> blocks;
  for (const bb::Transform* child : container.children()) {
    if (child->object().destroy_pending()) continue;
    StoredBlock b;
    b.index = static_cast<int>(blocks.size());
    b.name = child->object().name();
    b.position = child->local_position();
    b.euler = child->euler_angles();
    blocks.push_back(std::move(b));
  }
  return blocks;
}

}  // namespace boxbots::design

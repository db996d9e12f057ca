#pragma once
// The robot design record: the blocks of the player's robot as the editor saved them, kept in the
// settings store under the prefix "slot0". This is the one place that knows its keys; the
// editor's save and load, the match's assembly and the rebuild all go through it.
//
// Keys: "slot0" holds N (int); block i (0..N-1) has "slot0_<i>name" (string, the part template's
// name) and "slot0_<i>px|py|pz" (floats, world units, relative to the part container) and
// "slot0_<i>rx|ry|rz" (floats, Euler angles in degrees in the engine's z-x-y convention). The
// index is decimal without padding. N below 1 means no design is stored. A save writes entries
// 0..N-1 only and deletes nothing: longer, older designs leave stale entries that are never read.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {
class Template;
class Transform;
}  // namespace bb

namespace boxbots::design {

// What the editor can build: its grid is 11 x 15 cells, one block each. Readers read no more.
inline constexpr int max_blocks = 11 * 15;
// Bounds a read entry must keep (far beyond what the editor writes): world units from the
// container on each axis, and degrees.
inline constexpr float max_block_offset = 64.0f;
inline constexpr float max_block_angle = 720.0f;

// "slot0_" + index + field, e.g. entry_key(12, "name") == "slot0_12name".
std::string entry_key(int index, std::string_view field);

// One stored block as read back. Absent values read as "" and 0.
struct StoredBlock {
  int index = 0;
  std::string name;
  bb::Vec3 position{0.0f};  // relative to the part container
  bb::Vec3 euler{0.0f};     // degrees: x, y, z
  bb::Quat rotation() const { return bb::quat_from_euler(euler); }
};

// Saves the container's direct children in child order, as one commit: N, then for each block
// its object name, local position and Euler angles. The core block is the robot itself, never a
// child of the container, so it is never stored. Uses the thread's settings store. Returns
// whether the design is kept on the device: false (logged) when the store refused a write or
// lives in memory only (a read-only folder, a full disk), so the editor can tell the player.
bool write(const bb::Transform& container);

// N as stored: 0 when absent. Below 1 means no design.
int stored_count();
bool has_design();
StoredBlock read_entry(int index);

// N, but at most max_blocks: the entries a reader may read.
int readable_count();
// Whether `name` is a part template the parts catalogue lists (false without a catalogue).
bool is_catalogued_part(const std::string& name);
// The part template of a read entry, or null, with the log line below, when the entry must be
// skipped. Every reader builds only what passes this.
const bb::Template* checked_part(const StoredBlock& block);
// The same test without the log line: what a reader would build.
const bb::Template* buildable_part(const StoredBlock& block);

// Calls `build` for every stored entry, in index order, with the part template it names. "slot0"
// is read again before each entry, like every reader does, and at most max_blocks entries are
// read (one log line says so when N is larger). An entry whose name is not a part template of the
// parts catalogue (an absent name, a template that no longer exists, or any other template) is
// skipped with the log line
//   Design entry <i> skipped: no part template '<name>'
// and one whose position or angles are not finite or out of the bounds above with
//   Design entry <i> skipped: position or angle out of range
// Returns the number of entries built.
int for_each_stored_block(const std::function<void(const StoredBlock&, const bb::Template&)>& build);

// ---- Records of the same shape under another key prefix: the editor's design slots keep
// copies of designs this way ("slot1", "slot2", ...). "slot0" stays the design the match builds.

// prefix + "_" + index + field, e.g. entry_key("slot2", 3, "px") == "slot2_3px".
std::string entry_key(std::string_view prefix, int index, std::string_view field);
// N under `prefix`: 0 when absent.
int stored_count(std::string_view prefix);
// Entries 0..N-1 under `prefix`, as stored (names and values are not checked), at most max_blocks.
std::vector<StoredBlock> read_record(std::string_view prefix);
// Writes N and entries 0..N-1 under `prefix` in one commit (or inside the caller's batch).
void write_record(std::string_view prefix, const std::vector<StoredBlock>& blocks);
// The container's direct children as a save would store them, in child order; children being
// destroyed in this frame are left out.
std::vector<StoredBlock> blocks_of(const bb::Transform& container);

}  // namespace boxbots::design

// The stored robot design: exact keys and types, stale entries, no design, turned blocks, and
// entries that name no template.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "design/design_record.hpp"
#include "platform/core/core.hpp"
#include "tests/editor/unwritable_folder.hpp"
#include "tests/support/asset_folder.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Saves containers of parts with design::write, reads them back with for_each_stored_block, and
// checks both ends against the raw keys in the settings store. Writing takes the children as they
// are, while the checks on names, numbers and the count happen on reading; many tests therefore
// save a valid design first and then alter single keys. The catalogue written here lists Box and
// Jet but not Player, which gives the reader a template it has to refuse.
struct DesignRecordTest : ::testing::Test {
  DesignRecordTest() {
    folder.plain_template("Box");
    folder.plain_template("Jet");
    folder.plain_template("Player");  // a template, but not a part
    folder.write("templates/GameSetting.json", R"({"name": "GameSetting", "components": [
      {"type": "Scr_GameData", "netVersion": "test", "itemBox": ["Box"], "itemJet": ["Jet"]}]})");
  }
  // A part container with one child per name, at (i, 1) each.
  Transform& container_of(std::initializer_list<const char*> names) {
    // Each call makes a new container and leaves earlier ones in the scene, so a test can save
    // several designs in a row.
    Transform& box = create_object("box").transform();
    int i = 0;
    for (const char* name : names) {
      Transform& child = create_object(name, &box).transform();
      child.set_local_position(Vec3(static_cast<float>(i++), 1.0f, 0.0f));
    }
    return box;
  }
  std::vector<design::StoredBlock> read_all() {
    std::vector<design::StoredBlock> out;
    // Collects only the entries that the reader lets through, in the order it reports them; what
    // it skips shows up in the log alone.
    design::for_each_stored_block([&](const design::StoredBlock& b, const Template&) { out.push_back(b); });
    return out;
  }
  test::AssetFolder folder;
  // Built before the constructor body runs, so the engine starts on the folder while the templates
  // are not yet written. They have to be there by the time a test first needs them.
  test::TestDevice device{folder.device_options()};
};

TEST_F(DesignRecordTest, SaveWritesTheCountAndEachBlockUnderExactTypedKeys) {
  Transform& box = container_of({"Box", "Jet"});
  // Moves the Jet from (1, 1) to (-2, 3), so that a lost sign or swapped axes would show in the
  // stored values.
  box.child(1).set_local_position(Vec3(-2.0f, 3.0f, 0.0f));
  design::write(box);

  SettingsStore& s = device.store();
  EXPECT_EQ(s.get_int("slot0"), 2);
  EXPECT_EQ(s.get_string("slot0_0name"), "Box");
  EXPECT_EQ(s.get_string("slot0_1name"), "Jet");
  EXPECT_EQ(s.get_float("slot0_1px"), -2.0f);
  EXPECT_EQ(s.get_float("slot0_1py"), 3.0f);
  // Zeros must be written out too. The fallback of 99 tells a stored 0 from a missing key.
  for (const char* k : {"slot0_1pz", "slot0_1rx", "slot0_1ry", "slot0_1rz"}) {
    EXPECT_TRUE(s.has_key(k)) << k;
    EXPECT_EQ(s.get_float(k, 99.0f), 0.0f) << k;
  }
  // Numbers are the store's own values, not text.
  EXPECT_EQ(s.get_string("slot0_1px", "text?"), "text?");
  EXPECT_EQ(s.get_string("slot0", "text?"), "text?");
}

TEST_F(DesignRecordTest, IndexIsNotPadded) {
  // A key is the slot, an underscore, the plain index and the field, run together: 12 and "rz"
  // give slot0_12rz.
  EXPECT_EQ(design::entry_key(0, "name"), "slot0_0name");
  EXPECT_EQ(design::entry_key(12, "rz"), "slot0_12rz");

  // Eleven blocks, with a Jet at 1 and at 10 and Boxes elsewhere, so that indices of one and two
  // digits are both checked. The last block stands at x = 10.
  Transform& box = container_of({"Box", "Jet", "Box", "Box", "Box", "Box", "Box", "Box", "Box", "Box", "Jet"});
  design::write(box);
  EXPECT_EQ(device.store().get_string("slot0_1name"), "Jet");
  EXPECT_EQ(device.store().get_string("slot0_10name"), "Jet");
  EXPECT_EQ(device.store().get_float("slot0_10px"), 10.0f);
  EXPECT_FALSE(device.store().has_key("slot0_01name"));
}

TEST_F(DesignRecordTest, ShorterSaveLeavesStaleEntriesThatAreNeverRead) {
  // Twelve Jets fill entries 0 to 11; the five Boxes then replace 0 to 4 and leave 5 to 11 as they
  // were. A reader that ignored the count would return seven Jets as well.
  design::write(container_of({"Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet", "Jet"}));
  design::write(container_of({"Box", "Box", "Box", "Box", "Box"}));

  EXPECT_EQ(device.store().get_int("slot0"), 5);
  EXPECT_EQ(device.store().get_string("slot0_11name"), "Jet");
  const auto blocks = read_all();
  ASSERT_EQ(blocks.size(), 5u);
  for (const auto& b : blocks) EXPECT_EQ(b.name, "Box");
}

TEST_F(DesignRecordTest, NoDesignWhenCountIsAbsentZeroOrNegative) {
  EXPECT_FALSE(design::has_design());
  EXPECT_TRUE(read_all().empty());

  design::write(container_of({"Box"}));
  EXPECT_TRUE(design::has_design());
  design::write(container_of({}));  // every block removed
  // The fallback of -7 shows that an empty container stores a count of 0 and does not leave the
  // key out.
  EXPECT_EQ(device.store().get_int("slot0", -7), 0);
  EXPECT_FALSE(design::has_design());
  EXPECT_TRUE(read_all().empty());

  device.store().set_int("slot0", -3);
  EXPECT_FALSE(design::has_design());
  EXPECT_TRUE(read_all().empty());
}

// The editor turns blocks by -90 degrees about z; the stored angle is what the engine reports,
// in [0, 360). Three turns make -270, that is 90 (one turn is the one that reads 270).
TEST_F(DesignRecordTest, TurnedBlocksAreStoredInZeroTo360AndRebuiltTurnedTheSame) {
  struct Case {
    int turns;
    float rz;
    Vec2 right;  // where the block's +x points once rebuilt
  };
  for (const Case c : {Case{1, 270.0f, {0.0f, -1.0f}}, Case{2, 180.0f, {-1.0f, 0.0f}}, Case{3, 90.0f, {0.0f, 1.0f}},
                       Case{4, 0.0f, {1.0f, 0.0f}}}) {
    SCOPED_TRACE(c.turns);
    Transform& box = container_of({"Jet"});
    // Turns step by step, so the rounding of repeated rotations ends up in the stored angle as
    // well.
    for (int turn = 0; turn < c.turns; ++turn)
      box.child(0).set_local_rotation(box.child(0).local_rotation() * quat_from_z(-90.0f));
    design::write(box);
    const float rz = device.store().get_float("slot0_0rz");
    // The second form accepts a value just under a full circle. After four turns rounding may give
    // 359.995 where 0 is expected, and 359.995 - 0 - 360 is within 0.01.
    EXPECT_TRUE(std::abs(rz - c.rz) < 0.01f || std::abs(rz - c.rz - 360.0f) < 0.01f) << rz;

    // The new container stays unturned at the origin, so the stored local values can be passed to
    // instantiate as they are.
    Transform& rebuilt = create_object("box2").transform();
    design::for_each_stored_block([&](const design::StoredBlock& b, const Template& t) {
      SceneObject& part = instantiate(t, b.position, b.rotation());
      part.transform().set_parent(&rebuilt, false);
    });
    ASSERT_EQ(rebuilt.child_count(), 1u);
    // Compares directions and not angles, so 0 and 360 count as the same turn. One turn of -90
    // degrees takes +x to (0, -1).
    EXPECT_NEAR(rebuilt.child(0).right().x, c.right.x, 1e-4f);
    EXPECT_NEAR(rebuilt.child(0).right().y, c.right.y, 1e-4f);
    EXPECT_EQ(rebuilt.child(0).local_position(), Vec3(0.0f, 1.0f, 0.0f));
  }
}

TEST_F(DesignRecordTest, EntriesNamingNoTemplateAreSkippedWithALogLine) {
  // Writing does not check names: "Gone" is stored like the others and only refused on reading.
  design::write(container_of({"Box", "Gone", "Jet"}));
  device.store().set_int("slot0", 4);  // entry 3 was never written: its name reads empty
  LogCapture log;
  const auto blocks = read_all();
  ASSERT_EQ(blocks.size(), 2u);
  // The index is the entry's place in the record. Skipping entry 1 does not renumber the one after
  // it.
  EXPECT_EQ(blocks[0].index, 0);
  EXPECT_EQ(blocks[1].index, 2);
  EXPECT_TRUE(log.contains("Design entry 1 skipped: no part template 'Gone'"));
  EXPECT_TRUE(log.contains("Design entry 3 skipped: no part template ''"));
}

TEST_F(DesignRecordTest, HostileEntriesAreSkippedWithOneLineEachAndNeverReachTheBuilder) {
  struct Case {
    const char* what;
    const char* key;  // of entry 1, set after a valid save
    float value;
  };
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case c :
       {Case{"NaN position", "px", nan}, Case{"infinite position", "py", inf}, Case{"far-off position", "px", 1e30f},
        Case{"NaN angle", "rz", nan}, Case{"huge angle", "rx", -1e9f}}) {
    SCOPED_TRACE(c.what);
    // Saving again in each round writes all fields of entry 1 anew, which clears the bad value of
    // the round before.
    design::write(container_of({"Box", "Jet", "Box"}));
    device.store().set_float(design::entry_key(1, c.key), c.value);
    LogCapture log;
    const auto blocks = read_all();
    ASSERT_EQ(blocks.size(), 2u);
    // The reader goes on after a bad entry, so the block behind it still arrives under its own
    // index.
    EXPECT_EQ(blocks[1].index, 2);
    EXPECT_EQ(log.count("Design entry 1 skipped: position or angle out of range"), 1u);
  }

  // A template that exists but is not in the parts catalogue is not a part.
  design::write(container_of({"Player", "Box"}));
  LogCapture log;
  ASSERT_EQ(read_all().size(), 1u);
  EXPECT_TRUE(log.contains("Design entry 0 skipped: no part template 'Player'"));
}

TEST_F(DesignRecordTest, SaveTellsTheCallerWhetherTheDesignWasKept) {
  EXPECT_TRUE(design::write(container_of({"Box", "Jet"})));
  // A data folder whose store can be read but not written: the save must not claim success.
  test::UnwritableFolder other;
  LogCapture log;
  SettingsStore unwritable(other.path());  // becomes the thread's store
  // The save has no store parameter, so the store created last decides the result, although the
  // fixture's own can still be written.
  EXPECT_FALSE(design::write(container_of({"Box"})));
  EXPECT_TRUE(log.contains("Design not saved: the settings store cannot keep it"));
}

TEST_F(DesignRecordTest, CountIsBoundedByWhatTheEditorCanBuild) {
  design::write(container_of({"Box"}));
  {
    // The inner scope ends the batch before the count is set and the entries are read.
    SettingsStore::Batch batch(device.store());
    // Entry 0 comes from the save above, and the loop adds five entries more than the limit: with
    // 165 blocks allowed, indices run from 0 to 169. Only a name and an x are stored, so the
    // reader has to manage with fallbacks for the other fields.
    for (int i = 1; i < design::max_blocks + 5; ++i) {
      device.store().set_string(design::entry_key(i, "name"), "Box");
      device.store().set_float(design::entry_key(i, "px"), 1.0f);
    }
  }
  // A count exactly at the limit is read without a remark. One of a thousand million must stop at
  // the same entry and be logged, or reading would run through all those indices.
  for (const int count : {design::max_blocks, 1000000000}) {
    SCOPED_TRACE(count);
    device.store().set_int("slot0", count);
    LogCapture log;
    EXPECT_EQ(read_all().size(), static_cast<std::size_t>(design::max_blocks));
    EXPECT_EQ(log.contains_substring("blocks: only the first 165 are read"), count > design::max_blocks);
  }
}

}  // namespace
}  // namespace bb

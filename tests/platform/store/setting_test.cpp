// Settings read and written through their rows, on a real settings file: what a reader gets for
// each kind of stored value, what a write keeps, and that a family keeps one value per member.

#include "platform/store/setting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/store/settings_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
namespace {

// Five rows and one family row are declared as constants, and the tests use them on a store opened
// in a temporary folder. The first test puts raw values into the store under each row's key,
// bypassing the row, and checks what the row's read makes of them. The second writes through the
// rows and checks the result in a second store on the same folder. The keys in the raw calls must
// match the key fields here.
constexpr FloatSetting level{.key = "level", .default_value = 0.8f, .min = 0.0f, .max = 1.0f, .meaning = "m"};
// The default 0 lies below min and is not held to the range: an absent key reads as 0, while a
// stored 100 reads as 320.
constexpr IntSetting width{.key = "width", .default_value = 0, .min = 320, .max = 16384, .meaning = "0: not kept"};
constexpr IntSetting pick{.key = "pick", .default_value = 1, .min = 0, .max = 3, .meaning = "m"};
constexpr FlagSetting quiet{.key = "quiet", .default_value = false, .meaning = "m"};
constexpr TextSetting region{.key = "region", .default_value = "eu", .meaning = "m"};
// For a family the key is a prefix: member "us" is stored under "address_us".
constexpr TextSetting address{.key = "address_", .default_value = "", .meaning = "m", .member = "<region>"};

struct SettingTest : ::testing::Test {
  // Declared before store, so the folder is made first and outlives the open file.
  test::TempDir dir;
  SettingsStore store{dir.path()};
};

TEST_F(SettingTest, AReaderGetsTheDefaultTheNearestEndOfTheRangeOrTheValue) {
  struct Case {
    const char* what;
    std::function<void(SettingsStore&)> stored;
    float level;
    std::int32_t width, pick;
    bool quiet;
    const char* region;
  };
  const Case cases[] = {
      {"nothing stored", [](SettingsStore&) {}, 0.8f, 0, 1, false, "eu"},
      {"in range",
       [](SettingsStore& s) {
         s.set_float("level", 0.25f), s.set_int("width", 800), s.set_int("pick", 3), s.set_int("quiet", 1),
             s.set_string("region", "us");
       },
       0.25f, 800, 3, true, "us"},
      {"above the range",
       [](SettingsStore& s) { s.set_float("level", 1.5f), s.set_int("width", 99999), s.set_int("pick", 9); }, 1.0f,
       16384, 3, false, "eu"},
      {"below the range",
       [](SettingsStore& s) { s.set_float("level", -2.0f), s.set_int("width", 100), s.set_int("pick", -4); }, 0.0f, 320,
       0, false, "eu"},
      {"not a number, or a flag neither 0 nor 1",
       [](SettingsStore& s) { s.set_float("level", NAN), s.set_int("quiet", 7); }, 0.8f, 0, 1, false, "eu"},
      {"another type",
       [](SettingsStore& s) {
         // pick must give its default 1 although 2 would be in range: a stored float is not
         // converted to an integer.
         s.set_string("level", "loud"), s.set_string("width", "wide"), s.set_float("pick", 2.0f),
             s.set_string("quiet", "yes"), s.set_int("region", 3);
       },
       0.8f, 0, 1, false, "eu"},
  };
  for (const Case& c : cases) {
    // The cases share one store. Without this, quiet and region from the in-range case would still
    // be set in the next case, which expects their defaults.
    for (const char* key : {"level", "width", "pick", "quiet", "region"}) store.delete_key(key);
    c.stored(store);
    EXPECT_FLOAT_EQ(level.read(store), c.level) << c.what;
    EXPECT_EQ(width.read(store), c.width) << c.what;
    EXPECT_EQ(pick.read(store), c.pick) << c.what;
    EXPECT_EQ(quiet.read(store), c.quiet) << c.what;
    EXPECT_EQ(region.read(store), c.region) << c.what;
  }
}

TEST_F(SettingTest, WritesAreHeldToTheRangeAndReadBackAfterAReopen) {
  level.write(store, 3.0f);
  width.write(store, 50);
  quiet.write(store, true);
  address.write(store, "10.0.0.5:5055", "us");
  {
    SettingsStore reopened(dir.path());
    // The raw getter bypasses the row, so this shows that 3.0 was cut to 1.0 on writing, not just
    // on reading.
    EXPECT_FLOAT_EQ(reopened.get_float("level"), 1.0f) << "stored as it reads";
    EXPECT_EQ(reopened.get_int("width"), 320);
    EXPECT_EQ(reopened.get_int("quiet"), 1);
    EXPECT_EQ(address.read(reopened, "us"), "10.0.0.5:5055");
    EXPECT_EQ(address.read(reopened, "eu"), "") << "each member has its own value";
    EXPECT_EQ(reopened.get_string("address_us"), "10.0.0.5:5055");
  }
}

}  // namespace
}  // namespace bb

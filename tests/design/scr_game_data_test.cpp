// The parts catalogue: loaded once per engine from "GameSetting", kept across scenes, absent
// without failing the caller.

#include <gtest/gtest.h>

#include "design/scr_game_data.hpp"
#include "platform/core/core.hpp"
#include "tests/support/asset_folder.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Starts engines on small asset folders and asks Scr_GameData::In() for the catalogue, whose
// answer belongs to the engine now running on the thread. The fixture holds only the folder: each
// test first writes the GameSetting it wants, or none, and then starts its own device.
struct CatalogueTest : ::testing::Test {
  CatalogueTest() {
    folder.plain_template("Box");
    folder.plain_template("Gun");
    folder.write("scenes/other.json", R"({"objects": []})");
  }
  test::AssetFolder folder;
};

TEST_F(CatalogueTest, LoadsOnceAndKeepsTheSameCatalogueAcrossScenes) {
  folder.write("templates/GameSetting.json", R"({"name": "GameSetting", "components": [
    {"type": "Scr_GameData", "netVersion": "v7", "itemBox": ["Box", "Gun"], "itemGun": ["Gun"]}]})");
  test::TestDevice device(folder.device_options());
  Scr_GameData* first = Scr_GameData::In();
  ASSERT_NE(first, nullptr);
  // Taken after the first call, so an unchanged count shows that the second call created nothing.
  const std::size_t objects = device.engine().object_count();
  EXPECT_EQ(Scr_GameData::In(), first);
  EXPECT_EQ(device.engine().object_count(), objects);

  device.engine().load_scene("other");
  device.frames(2);
  EXPECT_EQ(Scr_GameData::In(), first);
  EXPECT_EQ(first->netVersion, "v7");
  ASSERT_EQ(first->items(Scr_GameData::box).size(), 2u);
  EXPECT_EQ(first->items(Scr_GameData::box)[1].path(), "Gun");
  EXPECT_TRUE(first->items(Scr_GameData::jet).empty());
  // A number that is no category gives an empty list, just like a category the file does not
  // mention.
  EXPECT_TRUE(first->items(7).empty());
}

TEST_F(CatalogueTest, MissingOrForeignResourceGivesNone) {
  {
    test::TestDevice device(folder.device_options());
    EXPECT_EQ(Scr_GameData::In(), nullptr);
    // Asked twice, because a failed load must give null again on the next call.
    EXPECT_EQ(Scr_GameData::In(), nullptr);
  }
  // Now the template exists but carries no component, which is logged.
  folder.write("templates/GameSetting.json", R"({"name": "GameSetting"})");
  test::TestDevice device(folder.device_options());
  LogCapture log;
  EXPECT_EQ(Scr_GameData::In(), nullptr);
  EXPECT_TRUE(log.contains("GameSetting carries no parts catalogue"));
}

TEST_F(CatalogueTest, ANewEngineOnTheThreadLoadsItsOwnCatalogue) {
  folder.write("templates/GameSetting.json",
               R"({"name": "GameSetting", "components": [{"type": "Scr_GameData", "netVersion": "a"}]})");
  {
    // This engine and its catalogue end with the block. A pointer kept beyond that would dangle
    // when the next engine asks.
    test::TestDevice device(folder.device_options());
    ASSERT_NE(Scr_GameData::In(), nullptr);
  }
  test::TestDevice device(folder.device_options());
  ASSERT_NE(Scr_GameData::In(), nullptr);
  EXPECT_EQ(Scr_GameData::In()->netVersion, "a");
}

TEST(ShippedCatalogue, LoadsWithAVersionString) {
  test::AssetFolder data_only;
  // Reads the game's own assets, while the temporary folder only lends its data directory.
  Engine engine(EngineOptions{BB_ASSETS_DIR, data_only.data().str(), 1});
  Scr_GameData* catalogue = Scr_GameData::In();
  ASSERT_NE(catalogue, nullptr);
  EXPECT_FALSE(catalogue->netVersion.empty());
}

}  // namespace
}  // namespace bb

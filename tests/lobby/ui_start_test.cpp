// The shipped start screen: title art and a loading indicator, the exit counter zeroed on every
// creation, the app-open ad offered at 1 s when it has loaded, and the lobby at 4 s whatever the
// advertising client does.

#include <gtest/gtest.h>

#include "ads/app_open_ad_manager.hpp"
#include "lobby/loading_indicator.hpp"
#include "lobby/ui_start.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/ui/ui.hpp"
#include "tests/ads/ads_device.hpp"

namespace bb::test {
using namespace boxbots;
namespace {

TEST(StartScreen, ShowsTitleArtAndALoadingIndicator) {
  AdsDevice d;
  ASSERT_TRUE(d.load("room_start"));
  // Both the flag and the counts gather over all roots, so the test does not care which root holds
  // what.
  bool title = false;
  int pictures = 0, indicators = 0;
  for (SceneObject* root : d.engine().roots()) {
    for (const Text* t : root->get_components_in_children<Text>()) title |= t->text == "BOXBOTS";
    for (const SpriteImage* s : root->get_components_in_children<SpriteImage>())
      pictures += s->sprite.starts_with("block/");
    indicators += static_cast<int>(root->get_components_in_children<LoadingIndicator>().size());
  }
  EXPECT_TRUE(title);
  EXPECT_GE(pictures, 5) << "a robot of blocks";
  EXPECT_EQ(indicators, 1);
}

TEST(StartScreen, ZeroesTheExitCounterOffersTheAdAtOneSecondAndEntersTheLobbyAtFour) {
  struct Case {
    const char* what;
    HouseAdOptions ads;
    bool shown;
  };
  HouseAdOptions slow = quick_house_ads(1.0f, 2.0f), silent = quick_house_ads(1.0f, 1e6f);
  // Initialisation is delayed as far as loading, so neither finishes during the run and the lobby
  // has to come without any answer.
  silent.init_latency = 1e6f;
  for (const Case& c :
       {Case{"ad loaded in time", quick_house_ads(), true}, Case{"ad still loading at 1 s", slow, false},
        Case{"no fill", quick_house_ads(0.0f), false}, Case{"stand-in never calls back", silent, false}}) {
    SCOPED_TRACE(c.what);
    AdsDevice d(c.ads);
    d.store().set_int("ads", 5);
    // Starts before the load so that no message is missed; the log line is the evidence that the
    // ad was shown.
    LogCapture log;
    ASSERT_TRUE(d.engine().load_scene_now("room_start"));
    // Read before any time is run, so the load itself must do the zeroing. The default of -1 tells
    // a missing key from a stored 0.
    EXPECT_EQ(d.store().get_int("ads", -1), 0);
    d.run_for(0.95);
    EXPECT_FALSE(log.contains("Displayed app open ad")) << "offered before 1 s";
    d.run_for(0.1);
    EXPECT_EQ(log.contains("Displayed app open ad"), c.shown);
    d.run_for(2.9);
    EXPECT_EQ(scene_name(), "room_start") << "left before 4 s";
    d.run_for(0.1);
    EXPECT_EQ(scene_name(), "room_name");
  }
}

// Both loads share one device and store, so zeroing just once per launch would leave the 2 in
// place and fail.
TEST(StartScreen, EveryReturnZeroesTheCounterAgain) {
  AdsDevice d;
  ASSERT_TRUE(d.load("room_start"));
  d.store().set_int("ads", 2);  // two exits since
  ASSERT_TRUE(d.load("room_start"));
  EXPECT_EQ(d.store().get_int("ads", -1), 0);
}

}  // namespace
}  // namespace bb::test

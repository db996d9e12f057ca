// The ad placements in scenes: the banner holder and the strip the canvases keep free for it, the
// app-open trigger on resume (the start screen's and ads_pause's), the host-page notifiers, and
// the shipped scenes that carry them.

#include <gtest/gtest.h>

#include "ads/ads_ban_over.hpp"
#include "ads/app_open_ad_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/ui/ui.hpp"
#include "tests/ads/ads_device.hpp"
#include "tests/support/asset_folder.hpp"

namespace bb::test {
using namespace boxbots;
namespace {

// A full-width bar of controls along the bottom edge, and a banner holder.
constexpr const char* bar_scene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "reference_resolution": [1280, 720]}, {"type": "UiRect"}],
   "children": [{"name": "Bar", "components": [
     {"type": "UiRect", "anchor_min": [0, 1], "anchor_max": [1, 1], "pivot": [0.5, 1], "size": [0, 80]},
     {"type": "SpriteImage"}]}]},
  {"name": "Holder", "components": [{"type": "ads_banOver"}]}]})";

// Plays small scenes, written as JSON into a temporary asset folder, on a simulated ads device,
// then reads the results from the list of live banners, the layout, hit tests and captured log
// lines. The fixture only prepares the files; a test calls device() to start the engine, since the
// fill rate has to be chosen first. Loading a scene replaces its objects while banners belong to
// the device, and the tests of banners lean on that difference. The tests at the end start a
// device without this folder and check the game's own scenes and banner template.
struct Placements : ::testing::Test {
  Placements() {
    folder.write("scenes/bar.json", bar_scene);
    folder.write("scenes/room_name.json", R"({"objects": []})");
    folder.write("scenes/pause.json", R"({"objects": [{"name": "Trigger", "components": [{"type": "ads_pause"}]}]})");
    folder.write("scenes/start.json", R"({"objects": [{"name": "Start", "components": [{"type": "UI_Start"}]}]})");
    folder.write("scenes/html.json", R"({"objects": [{"name": "Off", "components": [{"type": "html_adsoff"}]},
                                                     {"name": "On", "components": [{"type": "html_adson"}]}]})");
  }
  // Calling this again destroys the earlier device before the new one starts, so references taken
  // from the first call must not be used afterwards.
  AdsDevice& device(const HouseAdOptions& o = quick_house_ads()) {
    dev.emplace(o, folder.assets().str());
    return *dev;
  }
  // Looks the object up on each call, because a scene load replaces it; a kept reference would
  // point into the old scene. The scene must contain Canvas/Bar.
  static Rect bar() { return find_object("Canvas/Bar")->get_component<UiRect>()->screen_rect(); }
  static ads_banOver& holder() { return *find_object("Holder")->get_component<ads_banOver>(); }

  // Declared before the device, and so destroyed after it: the engine never outlives the files it
  // reads.
  AssetFolder folder;
  std::optional<AdsDevice> dev;
};

TEST_F(Placements, ABannerAtTheBottomKeepsItsStripFreeOfControlsAcrossScenesUntilTakenDown) {
  auto& d = device();
  const float h = screen_size().y;
  ASSERT_TRUE(d.load("bar"));
  ASSERT_EQ(d.ads().live_banners().size(), 1u);
  // The handle is copied, so the test can still compare it after the holder that requested it is
  // gone, and can ask it whether it was destroyed.
  const auto banner = d.ads().live_banners()[0];
  EXPECT_EQ(banner, holder().bannerView);
  EXPECT_EQ(banner->unit_id(), "boxbots-banner");
  EXPECT_EQ(banner->size(), (AdSize{320, 50}));
  EXPECT_EQ(banner->position(), AdPosition::bottom);
  // Reserved from the request on, so the controls do not jump when the banner fills.
  EXPECT_EQ(reserved_bottom_strip(), 50.0f);
  // The bar hangs from its bottom edge, so it now ends at h - 50 and reaches upward. A press at h
  // - 60 is 10 above the strip and hits it; a press at h - 10 falls 40 inside the strip and must
  // miss it. Without the strip the bar would end at h and take both.
  EXPECT_FLOAT_EQ(bar().bottom(), h - 50.0f);
  EXPECT_EQ(d.ui().hit({20.0f, h - 60.0f}), find_object("Canvas/Bar"));
  EXPECT_NE(d.ui().hit({20.0f, h - 10.0f}), find_object("Canvas/Bar")) << "a press in the strip reached the bar";
  d.run_for(0.15);
  EXPECT_TRUE(banner->loaded());

  // The banner stays when the scene goes; the next holder takes it over instead of stacking one.
  ASSERT_TRUE(d.load("bar"));
  ASSERT_EQ(d.ads().live_banners().size(), 1u);
  // This holder is a new object from the second load, so an equal handle proves that it adopted
  // the banner and did not request another.
  EXPECT_EQ(holder().bannerView, banner);

  holder().delBanner();
  d.frames(1);
  EXPECT_TRUE(banner->destroyed());
  EXPECT_TRUE(d.ads().live_banners().empty());
  EXPECT_EQ(reserved_bottom_strip(), 0.0f);
  EXPECT_FLOAT_EQ(bar().bottom(), h);

  // Set only after the old banner is gone. With one still live, the next holder would adopt it and
  // its old unit id, and the setting would not show.
  d.store().set_string("ad_unit_banner", "banner-from-settings");
  ASSERT_TRUE(d.load("bar"));
  ASSERT_EQ(d.ads().live_banners().size(), 1u);
  EXPECT_EQ(d.ads().live_banners()[0]->unit_id(), "banner-from-settings");
}

TEST_F(Placements, ABannerThatNeverFilledIsRequestedAfreshByTheNextHolder) {
  // A fill rate of 0 lets the request go out but never fills it.
  auto& d = device(quick_house_ads(0.0f));
  ASSERT_TRUE(d.load("bar"));
  d.run_for(0.15);
  const auto unfilled = holder().bannerView;
  // Both halves matter: the holder does have a banner, and that banner is still without an ad.
  ASSERT_TRUE(unfilled && !unfilled->loaded());
  // Changed on the running device, because a new device would discard the unfilled banner that the
  // next holder has to find.
  d.ads().options().fill_rate = 1.0f;
  ASSERT_TRUE(d.load("bar"));
  d.run_for(0.15);
  ASSERT_EQ(d.ads().live_banners().size(), 1u);
  EXPECT_TRUE(unfilled->destroyed());
  EXPECT_TRUE(holder().bannerView->loaded());
}

TEST_F(Placements, ResumeOffersTheAppOpenAdPauseOffersNothingAndNoSecondShowWhileOneIsUp) {
  for (const char* scene : {"pause", "start"}) {
    SCOPED_TRACE(scene);
    auto& d = device();
    // A fresh capture for each scene, so the counts below start at zero both times.
    LogCapture log;
    ASSERT_TRUE(d.load(scene));
    d.run_for(0.3);  // loaded (the start screen offers only at 1 s)
    // Without an ad ready, the missing log line after the pause would prove nothing.
    ASSERT_TRUE(AppOpenAdManager::Instance().IsAdAvailable());
    d.engine().deliver_pause(true);
    d.frames(3);
    EXPECT_FALSE(log.contains("Displayed app open ad")) << "pausing offered the ad";
    d.engine().deliver_pause(false);
    d.frames(3);
    EXPECT_EQ(log.count("Displayed app open ad"), 1u);
    // Pause and resume arrive with no frame between them, while the ad from the first resume is
    // still up. The count must stay at 1, and the refused show must not be logged as a failure
    // either.
    d.engine().deliver_pause(true);
    d.engine().deliver_pause(false);
    d.frames(3);
    EXPECT_EQ(log.count("Displayed app open ad"), 1u) << "a second show while one is on screen";
    EXPECT_FALSE(log.contains_substring("Failed to present"));
  }
}

TEST_F(Placements, EachHostPageNotifierCallsItsPageFunctionOncePerCreation) {
  auto& d = device();
  LogCapture log;
  ASSERT_TRUE(d.load("html"));
  d.frames(10);
  // Ten frames have passed, so a count of 1 also rules out a call on each frame.
  EXPECT_EQ(log.count(R"(host page: offVideoAds("offVideo"))"), 1u);
  EXPECT_EQ(log.count(R"(host page: onVideoAds("onVideo"))"), 1u);
  // The same scene again, with new objects. The log still holds the first round, hence the
  // expected count of 2.
  ASSERT_TRUE(d.load("html"));
  d.frames(10);
  EXPECT_EQ(log.count(R"(host page: offVideoAds("offVideo"))"), 2u);
  EXPECT_EQ(log.count(R"(host page: onVideoAds("onVideo"))"), 2u);
}

// The shipped lobby carries the banner; it stays through the match and the editor, whose controls
// (buttons and joysticks) all stay above its strip.
TEST(ShippedPlacements, NoControlOfTheLobbyMatchOrEditorLiesUnderTheBanner) {
  AdsDevice d;
  LogCapture log;
  ASSERT_TRUE(d.load("room_name"));
  d.run_for(0.2);
  ASSERT_EQ(d.ads().live_banners().size(), 1u);
  EXPECT_TRUE(log.contains(R"(host page: onVideoAds("onVideo"))"));
  // Measured once in the lobby and used for all the scenes below, which is right only as long as
  // the banner survives each load.
  const float strip_top = screen_size().y - reserved_bottom_strip();
  ASSERT_GT(reserved_bottom_strip(), 0.0f);
  for (const char* scene : {"room_name", "room_game", "room_craft"}) {
    SCOPED_TRACE(scene);
    if (!d.engine().scene_exists(scene)) continue;
    ASSERT_TRUE(d.load(scene));
    int controls = 0;
    for (SceneObject* root : d.engine().roots()) {
      for (const Button* b : root->get_components_in_children<Button>()) {
        // Buttons that are inactive, themselves or through a parent, are left out; the joysticks
        // below are checked whether active or not.
        if (!b->object().active_in_hierarchy()) continue;
        ++controls;
        EXPECT_LE(b->object().get_component<UiRect>()->screen_rect().bottom(), strip_top + 0.01f) << b->object().name();
      }
      for (const OnScreenJoystick* j : root->get_components_in_children<OnScreenJoystick>()) {
        ++controls;
        EXPECT_LE(j->object().get_component<UiRect>()->screen_rect().bottom(), strip_top + 0.01f) << j->object().name();
      }
    }
    // Keeps a scene in which no control was found from passing without a single check.
    EXPECT_GT(controls, 0);
  }
}

// The holder other scenes add as one object.
TEST(ShippedPlacements, TheBannerTemplateRequestsABannerAndAnAppOpenAd) {
  AdsDevice d;
  // An empty scene, so the banner counted below can only come from the template.
  ASSERT_TRUE(d.load("empty"));
  const Template* t = TemplateRef("Ads/Banner").get();
  ASSERT_NE(t, nullptr);
  SceneObject& o = instantiate(*t, Vec3(0.0f), identity_rotation());
  EXPECT_NE(o.get_component<ads_banOver>(), nullptr);
  d.run_for(0.2);
  // A banner is live from its request on, so the visible ones are counted here.
  EXPECT_EQ(d.ads().visible_banners().size(), 1u);
  EXPECT_TRUE(AppOpenAdManager::Instance().IsAdAvailable());
}

}  // namespace
}  // namespace bb::test

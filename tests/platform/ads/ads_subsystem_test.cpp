// The house ads in a running engine: callbacks on the frame's clock, a full-screen ad that takes
// every press and closes on it or by itself, and banners drawn over the game, dimmed with it under
// a modal panel.

#include "platform/ads/ads_subsystem.hpp"
#include "platform/ads/house_ad_view.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

class HouseAds : public UiWorld {
 protected:
  void start(HouseAdOptions o = {}) {
    o.load_latency = 0.5f;
    o.full_screen_seconds = 3.0f;
    // A button over the whole screen: whatever reaches it is a press the ad let through.
    boot(box(
        "Under", 0, 0, 1920, 1080,
        R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "clicked"})"));
    ads_ = &engine_->engine().attach(std::make_unique<AdsSubsystem>(o));
    frame();
  }
  std::shared_ptr<AppOpenAd> load_app_open() {
    std::shared_ptr<AppOpenAd> got;
    ads_->client().load_app_open("u", ScreenOrientation::portrait, AdRequest{}, [&](auto ad, auto) { got = ad; });
    engine_->run_for(0.6);
    return got;
  }
  AdsSubsystem* ads_ = nullptr;
};

TEST_F(HouseAds, CallbacksArriveOnTheFramesClock) {
  start();
  std::shared_ptr<AppOpenAd> got;
  ads_->client().load_app_open("u", ScreenOrientation::portrait, AdRequest{}, [&](auto ad, auto) { got = ad; });
  engine_->run_for(0.4);
  EXPECT_FALSE(got);
  engine_->run_for(0.2);
  EXPECT_TRUE(got);
  EXPECT_EQ(&ad_client(), &ads_->client());
}

TEST_F(HouseAds, AFullScreenAdTakesThePressThatClosesIt) {
  start();
  auto ad = load_app_open();
  ASSERT_TRUE(ad);
  int dismissed = 0;
  ad->on_dismissed = [&] { ++dismissed; };
  ad->show();
  frame();
  click(900, 500);
  EXPECT_EQ(ads_->client().full_screen(), nullptr);
  frame();
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(calls().empty()) << "the press went through the ad";
  click(900, 500);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(HouseAds, AFullScreenAdClosesByItselfAndSurvivesASceneLoad) {
  start();
  auto ad = ads_->client().create_interstitial("i");
  ad->load(AdRequest{});
  engine_->run_for(0.6);
  ASSERT_TRUE(ad->is_loaded());
  int dismissed = 0;
  ad->on_dismissed = [&] { ++dismissed; };
  ad->show();
  load_scene("ui");  // the ad canvas is kept across scenes
  engine_->run_for(2.5);
  EXPECT_NE(ads_->client().full_screen(), nullptr);
  EXPECT_NE(find_object("HouseAds"), nullptr);
  engine_->run_for(0.6);
  EXPECT_EQ(ads_->client().full_screen(), nullptr);
  EXPECT_EQ(dismissed, 1);
}

TEST_F(HouseAds, ABannerCatchesPressesOnlyOverItself) {
  start();
  auto banner = ads_->client().create_banner("b", AdSize::banner(), AdPosition::bottom);
  banner->load(AdRequest{});
  engine_->run_for(0.6);
  // 320 x 50 points at 1.5 pixels per point on a 1080-pixel-high screen, centred at the bottom.
  EXPECT_EQ(HouseAdView::banner_rect({0, 0, 1920, 1080}, AdSize::banner(), AdPosition::bottom, 1.5f),
            (Rect{720, 1005, 480, 75}));
  click(960, 1040);
  EXPECT_TRUE(calls().empty());
  click(960, 900);
  EXPECT_EQ(calls().size(), 1u);
}

class HouseAdsDrawn : public HouseAds {
 protected:
  void SetUp() override {
    Window& w = shared_offscreen_window(160, 120);
    graphics_ = std::make_unique<Graphics>(w.pixel_width(), w.pixel_height());
  }
  void TearDown() override {
    engine_.reset();
    graphics_.reset();
  }
  Image render() {
    graphics_->begin_frame();
    frame();
    graphics_->end_frame();
    return graphics_->read_screen();
  }
  std::unique_ptr<Graphics> graphics_;
};

TEST_F(HouseAdsDrawn, BannerStripAndFullScreenCover) {
  start();
  control<SpriteImage>("Canvas/Under").color = Color(0, 1, 0, 1);
  auto banner = ads_->client().create_banner("b", AdSize::banner(), AdPosition::bottom);
  banner->load(AdRequest{});
  engine_->run_for(0.6);
  Image img = render();
  // The strip is 320 x 50 pixels on this small screen: wider than it, along the bottom.
  EXPECT_FALSE(near_color(img.pixel(80, 115), Color(0, 1, 0, 1)));
  EXPECT_TRUE(near_color(img.pixel(80, 40), Color(0, 1, 0, 1)));
  auto ad = load_app_open();
  ad->show();
  img = render();
  EXPECT_LT(img.pixel(5, 5).g, 0.2f);  // the game is covered
}

TEST_F(HouseAdsDrawn, AModalPanelDimsTheBannerWithTheRestOfTheScreen) {
  start();
  control<SpriteImage>("Canvas/Under").color = Color(0, 1, 0, 1);
  // The dimming backdrop of a panel, over the whole canvas (which ends above the banner's strip).
  SceneObject& dim = create_object("Dim", &find_object("Canvas")->transform());
  auto& r = dim.add_component<UiRect>();
  r.anchor_min = Vec2(0.0f);
  r.anchor_max = Vec2(1.0f);
  r.size = Vec2(0.0f);
  dim.add_component<SpriteImage>().color = Color(0, 0, 0, 0.5f);
  dim.add_component<Modal>();
  dim.set_active(false);
  auto banner = ads_->client().create_banner("b", AdSize::banner(), AdPosition::bottom);
  banner->load(AdRequest{});
  engine_->run_for(0.6);
  const Image bright = render();
  dim.set_active(true);
  const Image dimmed = render();
  const Color game_before = bright.pixel(80, 40), game_after = dimmed.pixel(80, 40);
  EXPECT_NEAR(game_after.g, game_before.g * 0.5f, 0.05f) << "the panel's backdrop dims the game";
  for (int x : {3, 80, 157}) {  // the banner and the strip it sits in
    SCOPED_TRACE(x);
    const Color before = bright.pixel(x, 115), after = dimmed.pixel(x, 115);
    EXPECT_NEAR(after.r, before.r * 0.5f, 0.05f);
    EXPECT_NEAR(after.b, before.b * 0.5f, 0.05f);
  }
  dim.set_active(false);
  EXPECT_TRUE(near_color(render().pixel(80, 115), bright.pixel(80, 115))) << "closing the panel lifts the dim";
}

}  // namespace
}  // namespace bb::test

// The app-open ad manager against the house-ad stand-in: load, show once, the events' log lines,
// a new load after every closing or failed showing, and load errors leaving nothing to show.

#include <gtest/gtest.h>

#include "ads/app_open_ad_manager.hpp"
#include "platform/core/log.hpp"
#include "tests/ads/ads_device.hpp"

namespace bb::test {
using namespace boxbots;
namespace {

constexpr const char* displayed = "Displayed app open ad";
constexpr const char* closed = "Closed app open ad";

TEST(AppOpenAdManager, ShowsALoadedAdOnceAndLoadsTheNextWhenItCloses) {
  AdsDevice d;
  LogCapture log;
  AppOpenAdManager& m = AppOpenAdManager::Instance();
  EXPECT_EQ(m.AD_UNIT_ID, "boxbots-app-open");
  EXPECT_FALSE(m.IsAdAvailable());
  m.ShowAdIfAvailable();  // nothing loaded yet
  m.LoadAd();
  // Loads finish during stepped frames, not inside LoadAd(); 0.15 s is enough for the quick
  // options.
  d.run_for(0.15);
  ASSERT_TRUE(m.IsAdAvailable());
  EXPECT_FALSE(m.isShowingAd) << "loading shows nothing";

  m.ShowAdIfAvailable();
  m.ShowAdIfAvailable();  // asked again before the showing is reported: still one
  d.frames(2);
  EXPECT_TRUE(m.isShowingAd);
  ASSERT_NE(d.ads().full_screen(), nullptr);
  m.ShowAdIfAvailable();  // and while it is on screen
  d.frames(2);
  // Four requests, one line: the first had no ad, the second showed it, and the third and fourth
  // came while that showing was pending or on screen.
  EXPECT_EQ(log.count(displayed), 1u);
  EXPECT_TRUE(log.contains("Recorded ad impression"));
  EXPECT_TRUE(log.contains("Received paid event. (currency: USD, value: 1000"));
  EXPECT_FALSE(log.contains_substring("Failed to present"));

  d.run_for(0.5);  // the stand-in closes it by itself
  EXPECT_EQ(log.count(closed), 1u);
  EXPECT_FALSE(m.isShowingAd);
  // Relies on timing: the ad closes late enough in the 0.5 s that its replacement is still loading
  // here. Changing the quick options' durations can break this check.
  EXPECT_FALSE(m.IsAdAvailable());
  d.run_for(0.15);
  EXPECT_TRUE(m.IsAdAvailable()) << "the next ad is requested as soon as one closes";
}

TEST(AppOpenAdManager, AFailedShowingDropsTheAdAndLoadsAnother) {
  HouseAdOptions o = quick_house_ads();
  // Set before the device is built, which takes its own copy of the options.
  o.fail_presentation = true;
  AdsDevice d(o);
  LogCapture log;
  AppOpenAdManager& m = AppOpenAdManager::Instance();
  m.LoadAd();
  d.run_for(0.15);
  m.ShowAdIfAvailable();
  d.frames(1);
  EXPECT_TRUE(log.contains("Failed to present the ad (reason: The ad could not be shown.)"));
  // One frame reports the failure but is too short for the replacement to load, so the dropped ad
  // shows as none available.
  EXPECT_FALSE(m.IsAdAvailable());
  EXPECT_FALSE(m.isShowingAd);
  EXPECT_FALSE(log.contains(displayed));
  d.run_for(0.15);
  EXPECT_TRUE(m.IsAdAvailable());
}

TEST(AppOpenAdManager, ALoadErrorIsLoggedAndLeavesNothingToShowUntilALaterLoadFills) {
  // A fill rate of 0 makes the load come back without an ad; the test raises it to 1 further down.
  AdsDevice d(quick_house_ads(0.0f));
  LogCapture log;
  AppOpenAdManager& m = AppOpenAdManager::Instance();
  m.LoadAd();
  d.run_for(0.15);
  EXPECT_TRUE(log.contains("Failed to load the ad. (reason: No ad to show.)"));
  EXPECT_FALSE(m.IsAdAvailable());
  // Neither this event nor a request to show may start a load: 0.5 s is over three times the wait
  // that was enough for the first error, yet its line is still counted once.
  d.engine().deliver_pause(false);
  m.ShowAdIfAvailable();
  d.run_for(0.5);
  EXPECT_EQ(d.ads().full_screen(), nullptr);
  EXPECT_EQ(log.count("Failed to load the ad. (reason: No ad to show.)"), 1u) << "not retried by itself";

  d.ads().options().fill_rate = 1.0f;
  m.LoadAd();
  d.run_for(0.15);
  EXPECT_TRUE(m.IsAdAvailable());
}

TEST(AppOpenAdManager, OneManagerPerAdvertisingClientAndItsUnitIsTheSetting) {
  AppOpenAdManager* first = nullptr;
  {
    AdsDevice d;
    first = &AppOpenAdManager::Instance();
    EXPECT_EQ(&AppOpenAdManager::Instance(), first);
    first->LoadAd();
    d.run_for(0.15);
    ASSERT_TRUE(first->IsAdAvailable());
  }
  // The first device is gone by now, with its ad loaded but never shown. From here the old pointer
  // must not be used; the manager is fetched again for the new client.
  AdsDevice d;
  // Written before this device's manager is first fetched; a change made later is not covered.
  d.store().set_string("ad_unit_app_open", "unit-from-settings");
  AppOpenAdManager& m = AppOpenAdManager::Instance();
  EXPECT_FALSE(m.IsAdAvailable()) << "an ad of a client that is gone cannot be shown";
  EXPECT_EQ(m.AD_UNIT_ID, "unit-from-settings");
  m.LoadAd();
  d.run_for(0.15);
  ASSERT_TRUE(m.IsAdAvailable());
  // Checks the loaded ad as well as the manager's field, so the setting must have reached the
  // request itself.
  EXPECT_EQ(m.ad->unit_id(), "unit-from-settings");
}

}  // namespace
}  // namespace bb::test

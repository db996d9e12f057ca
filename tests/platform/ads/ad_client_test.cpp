// The desktop house-ad stand-in: every load, show and failure path, driven by its options and an
// explicit clock.

#include <gtest/gtest.h>

#include "platform/ads/ads.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// The times lie far enough apart for a test to stop just before each one and then right at it. A
// fill_rate of 1 fills every load and 0 fills none, which keeps chance out of the tests that use
// them.
HouseAdOptions quick(float fill_rate = 1.0f) {
  HouseAdOptions o;
  o.fill_rate = fill_rate;
  o.init_latency = 0.1f;
  o.load_latency = 0.5f;
  o.full_screen_seconds = 3.0f;
  o.paid_value = 2500;
  o.currency_code = "EUR";
  return o;
}

// Records a full-screen ad's events as text, in the order they arrive.
void record_events(FullScreenAd& ad, std::vector<std::string>& log) {
  // The handlers hold a reference to log, so it must outlive the ad's last event. Handlers set on
  // the ad before this call are replaced.
  ad.on_presented = [&log] { log.push_back("presented"); };
  ad.on_impression = [&log] { log.push_back("impression"); };
  ad.on_paid = [&log](const AdRevenue& v) { log.push_back("paid " + std::to_string(v.value) + " " + v.currency_code); };
  ad.on_dismissed = [&log] { log.push_back("dismissed"); };
  ad.on_failed_to_present = [&log](const AdError& e) { log.push_back("failed: " + e.message); };
}

// What a load handed back. calls tells a load not yet answered from an answered one, and would
// show a second answer.
struct Loaded {
  std::shared_ptr<AppOpenAd> ad;
  std::optional<AdError> error;
  int calls = 0;
};

// The returned callback writes straight into out, which must stay in place until the load is
// answered.
AdClient::AppOpenLoaded keep(Loaded& out) {
  return [&out](std::shared_ptr<AppOpenAd> ad, std::optional<AdError> error) {
    out.ad = std::move(ad);
    out.error = std::move(error);
    ++out.calls;
  };
}

TEST(AdClientInit, CompletesAfterItsLatencyInsideUpdate) {
  AdClient client(quick());
  int completed = 0;
  client.initialize([&] { ++completed; });
  EXPECT_EQ(completed, 0);  // never inside the call
  // update takes the time on the clock, not a step since the last call.
  client.update(0.05);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(client.initialized());
  client.update(0.1);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(client.initialized());
  client.update(5.0);
  EXPECT_EQ(completed, 1);
}

TEST(AdClientAppOpen, LoadFillsOrFailsWithAMessage) {
  struct Case {
    float fill_rate;
    bool filled;
  };
  for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
    AdClient client(quick(c.fill_rate));
    Loaded got;
    // Asked for at time 0 with a latency of 0.5, so 0.4 is too early and 0.5 is just enough: the
    // due time itself counts.
    client.load_app_open("app-open-unit", ScreenOrientation::portrait, AdRequest{}, keep(got));
    client.update(0.4);
    EXPECT_EQ(got.calls, 0);
    client.update(0.5);
    ASSERT_EQ(got.calls, 1);
    // An answer carries either an ad or an error, not both.
    EXPECT_EQ(got.ad != nullptr, c.filled);
    EXPECT_EQ(got.error.has_value(), !c.filled);
    if (c.filled) {
      EXPECT_EQ(got.ad->unit_id(), "app-open-unit");
      EXPECT_EQ(got.ad->orientation(), ScreenOrientation::portrait);
    } else {
      EXPECT_EQ(got.error->message, "No ad to show.");
    }
  }
}

TEST(AdClientAppOpen, ShowRaisesItsEventsThenClosesOnAClick) {
  AdClient client(quick());
  Loaded got;
  client.load_app_open("u", ScreenOrientation::portrait, AdRequest{}, keep(got));
  client.update(1.0);
  ASSERT_TRUE(got.ad);
  std::vector<std::string> log;
  record_events(*got.ad, log);
  // show() takes the screen at once, but its events wait for the next update, so the caller is not
  // called back from inside its own call.
  got.ad->show();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(client.full_screen(), got.ad.get());
  client.update(1.1);
  EXPECT_EQ(log, (std::vector<std::string>{"presented", "impression", "paid 2500 EUR"}));
  // Closing frees the screen at once and returns true because an ad was up; dismissed again waits
  // for an update. The second close below finds nothing and returns false.
  EXPECT_TRUE(client.close_full_screen());
  EXPECT_EQ(client.full_screen(), nullptr);
  client.update(1.2);
  EXPECT_EQ(log.back(), "dismissed");
  EXPECT_FALSE(client.close_full_screen());
}

TEST(AdClientAppOpen, ClosesByItselfWhenItsTimeIsUp) {
  AdClient client(quick());
  Loaded got;
  client.load_app_open("u", ScreenOrientation::portrait, AdRequest{}, keep(got));
  client.update(1.0);
  std::vector<std::string> log;
  record_events(*got.ad, log);
  // Shown at 1.0 for 3 seconds: 2 are left at 2.0, the ad is still up at 3.9 and gone at 4.0. The
  // update that ends it also delivers dismissed.
  got.ad->show();
  client.update(2.0);
  EXPECT_NEAR(client.full_screen_time_left(), 2.0f, 1e-4);
  client.update(3.9);
  EXPECT_NE(client.full_screen(), nullptr);
  client.update(4.0);
  EXPECT_EQ(client.full_screen(), nullptr);
  EXPECT_EQ(log.back(), "dismissed");
  EXPECT_EQ(std::count(log.begin(), log.end(), "dismissed"), 1);
}

TEST(AdClientAppOpen, ShowsThatCannotHappenFailToPresent) {
  struct Case {
    const char* what;
    bool fail_presentation;
    bool show_twice;
    bool other_on_screen;
    std::string message;
  };
  const Case cases[] = {
      {"presentation fails", true, false, false, "The ad could not be shown."},
      {"shown a second time", false, true, false, "The ad is not ready."},
      {"another ad is up", false, false, true, "Another ad is on screen."},
  };
  for (const auto& c : cases) {
    HouseAdOptions o = quick();
    o.fail_presentation = c.fail_presentation;
    AdClient client(o);
    Loaded first, second;
    client.load_app_open("u", ScreenOrientation::portrait, AdRequest{}, keep(first));
    // Both ads are loaded in each case, though one case alone shows the second. Handlers are set
    // on first only, so the second's events stay out of the log.
    client.load_app_open("u", ScreenOrientation::portrait, AdRequest{}, keep(second));
    client.update(1.0);
    std::vector<std::string> log;
    if (c.other_on_screen) {
      // This ad holds the screen from 1.0 until 4.0, so it is still up when first is shown.
      second.ad->show();
      client.update(1.1);
    }
    record_events(*first.ad, log);
    if (c.show_twice) {
      first.ad->show();
      // Closes the first showing, then lets its events arrive and clears them. The screen is free
      // again, so the failure that follows comes from the ad having been used up.
      client.close_full_screen();
      client.update(1.2);
      log.clear();
    }
    first.ad->show();
    client.update(1.3);
    EXPECT_EQ(log, (std::vector<std::string>{"failed: " + c.message})) << c.what;
    // Compared with first and not with nullptr, as the other ad may rightly hold the screen.
    EXPECT_NE(client.full_screen(), first.ad.get()) << c.what;
  }
}

TEST(AdClientAppOpen, CallbacksQueuedByCallbacksWaitForTheNextUpdate) {
  HouseAdOptions o = quick(0.0f);
  // With no latency and no fill, a load is due to fail as soon as it is made, the tightest retry
  // there can be.
  o.load_latency = 0.0f;
  AdClient client(o);
  int failures = 0;
  // A handler that retries at once on every failure must not spin inside one update.
  std::function<void()> load = [&] {
    client.load_app_open("u", ScreenOrientation::portrait, AdRequest{}, [&](auto, auto) {
      ++failures;
      load();
    });
  };
  load();
  client.update(0.0);
  EXPECT_EQ(failures, 1);
  // The clock has not moved: another call to update is enough to deliver the retry.
  client.update(0.0);
  EXPECT_EQ(failures, 2);
}

TEST(AdClientInterstitial, IsLoadedOnlyBetweenItsLoadAndItsShow) {
  AdClient client(quick());
  auto ad = client.create_interstitial("inter-unit");
  int loaded = 0;
  ad->on_loaded = [&] { ++loaded; };
  std::vector<std::string> log;
  record_events(*ad, log);
  ad->show();  // before any load
  client.update(0.0);
  EXPECT_EQ(log, (std::vector<std::string>{"failed: The ad is not ready."}));
  // Unlike an app-open ad, this object exists before its load and takes the result itself. The
  // clock stands at 0.0, so it is ready at 0.5.
  ad->load(AdRequest{});
  client.update(0.4);
  EXPECT_FALSE(ad->is_loaded());
  client.update(0.5);
  EXPECT_TRUE(ad->is_loaded());
  EXPECT_EQ(loaded, 1);
  ad->show();
  // Showing uses up the load at once, before any update, so another show needs a new load first.
  EXPECT_FALSE(ad->is_loaded());
  EXPECT_EQ(client.full_screen(), ad.get());
  EXPECT_EQ(client.full_screen()->format(), FullScreenAd::Format::interstitial);
}

TEST(AdClientInterstitial, NoFillIsReportedAndLeavesItUnloaded) {
  AdClient client(quick(0.0f));
  auto ad = client.create_interstitial("inter-unit");
  std::string error;
  ad->on_failed_to_load = [&](const AdError& e) { error = e.message; };
  ad->load(AdRequest{});
  client.update(1.0);
  EXPECT_EQ(error, "No ad to show.");
  EXPECT_FALSE(ad->is_loaded());
}

TEST(AdClientBanner, ShownOnceLoadedAndUntilDestroyedEvenWhenLetGo) {
  AdClient client(quick());
  auto banner = client.create_banner("banner-unit", AdSize::banner(), AdPosition::bottom);
  // A weak reference reaches the banner without keeping it alive, so it can tell when the last
  // owner has let go.
  std::weak_ptr<BannerView> watch = banner;
  banner->load(AdRequest{});
  client.update(0.2);
  EXPECT_TRUE(client.visible_banners().empty());
  client.update(0.5);
  // A loaded banner appears by itself, with no call to show it.
  ASSERT_EQ(client.visible_banners().size(), 1u);
  EXPECT_EQ(client.visible_banners()[0]->size(), (AdSize{320, 50}));
  EXPECT_EQ(client.visible_banners()[0]->position(), AdPosition::bottom);

  banner.reset();  // the scene that made it is gone; the banner stays
  ASSERT_EQ(client.visible_banners().size(), 1u);
  // lock() holds the banner through the call. destroy() makes the client let go too, so once that
  // temporary ends nothing owns the banner and watch has expired.
  watch.lock()->destroy();
  EXPECT_TRUE(client.visible_banners().empty());
  EXPECT_TRUE(watch.expired());
}

TEST(AdClientBanner, FailedOrDestroyedBannersShowNothing) {
  AdClient client(quick(0.0f));
  auto failing = client.create_banner("b", AdSize::banner(), AdPosition::bottom);
  std::string error;
  failing->on_failed_to_load = [&](const AdError& e) { error = e.message; };
  failing->load(AdRequest{});

  // The load above still fails, although the rate is 1 by the time it is answered: the outcome is
  // settled when load is called, not when the latency is over.
  client.options().fill_rate = 1.0f;
  auto early = client.create_banner("b", AdSize::banner(), AdPosition::top);
  early->load(AdRequest{});
  early->destroy();  // destroyed while its load is under way
  // A load after destroy() brings nothing back: even at a full fill rate the banner ends up
  // neither loaded nor visible.
  early->load(AdRequest{});
  client.update(1.0);
  EXPECT_EQ(error, "No ad to show.");
  EXPECT_TRUE(client.visible_banners().empty());
  EXPECT_FALSE(early->loaded());
}

TEST(AdClientFill, ARateBetweenTheEndsFillsSomeLoads) {
  AdClient client(quick(0.5f));
  int filled = 0, failed = 0;
  // About 100 of 200 independent draws fill at this rate, with a standard deviation of about 7.
  // The bound of 60 lies more than five deviations below, so chance hardly ever fails the test.
  for (int i = 0; i < 200; ++i)
    client.load_app_open("u", ScreenOrientation::portrait, AdRequest{},
                         [&](auto ad, auto) { ++(ad ? filled : failed); });
  client.update(1.0);
  EXPECT_EQ(filled + failed, 200);
  EXPECT_GT(filled, 60);
  EXPECT_GT(failed, 60);
}

TEST(AdClientCurrent, TheEnginesClientAndAnIdleOneWithout) {
  // With no client made, ad_client() gives a fallback. It is fetched first so that its address can
  // be compared after another client has come and gone.
  AdClient& idle = ad_client();
  test::TestEngine engine;
  {
    // Making a client is enough to make it the current one, and its end at the close of this block
    // puts the idle one back.
    AdClient client;
    EXPECT_EQ(&ad_client(), &client);
  }
  EXPECT_EQ(&ad_client(), &idle);
}

}  // namespace
}  // namespace bb

#pragma once
// The app-open ad manager: loads one app-open ad ahead and shows it when asked (at launch and on
// coming back from the background), then loads the next.
//
// A plain object, one per advertising client (so per engine), made on the first call to Instance()
// and kept by the engine while that client lives. Its ad client callbacks and ad events run in the
// frame's event phase and touch no scene object: they log, set `ad` and `isShowingAd`, and load.
//
// States: empty -> loading -> loaded (`ad` set) -> showing (`isShowingAd`) -> closed or failed
// (`ad` none) -> loading. A load error leaves it empty until the next LoadAd.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ads/ad_types.hpp"
#include "platform/ads/app_open_ad.hpp"

namespace boxbots {

class AppOpenAdManager : public std::enable_shared_from_this<AppOpenAdManager> {
 public:
  static AppOpenAdManager& Instance();

  // The app-open ad unit (the setting, read when the manager is made).
  const std::string AD_UNIT_ID;
  // Loaded and not yet shown or discarded.
  std::shared_ptr<bb::AppOpenAd> ad;
  bool isShowingAd = false;

  bool IsAdAvailable() const { return ad != nullptr; }
  // Requests an ad (portrait, empty request); the outcome replaces `ad` or is logged.
  void LoadAd();
  // Shows `ad` unless there is none or one is on screen or on its way there.
  void ShowAdIfAvailable();

  void HandleAdDidDismissFullScreenContent();
  void HandleAdFailedToPresentFullScreenContent(const bb::AdError& error);
  void HandleAdDidPresentFullScreenContent();
  void HandleAdDidRecordImpression();
  void HandlePaidEvent(const bb::AdRevenue& revenue);

 private:
  AppOpenAdManager(std::string unit_id, std::uint64_t client_id);
  struct Kept {  // by the engine (bb::engine_local)
    std::shared_ptr<AppOpenAdManager> manager;
  };
  std::uint64_t client_id_;
  // show() was called and neither presentation nor failure has been reported yet: a second
  // show in that frame would fail and throw away the ad that is about to be on screen.
  bool showing_requested_ = false;
};

}  // namespace boxbots

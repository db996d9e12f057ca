/*
 * Runs the load, show and reload cycle of one app-open ad. LoadAd stores the ad that arrives,
 * ShowAdIfAvailable hooks the handlers to it and calls show, and both closing and a failed
 * presentation drop the ad and call LoadAd again. showing_requested_ covers the time from show to
 * the first report and isShowingAd the time on screen; either one blocks a second show.
 */
#include "ads/app_open_ad_manager.hpp"

#include "ads/ad_units.hpp"
#include "platform/ads/ad_client.hpp"
#include "platform/core/log.hpp"
#include "platform/core/registry.hpp"

namespace boxbots {

AppOpenAdManager::AppOpenAdManager(std::string unit_id, std::uint64_t client_id)
    : AD_UNIT_ID(std::move(unit_id)), client_id_(client_id) {}

AppOpenAdManager& AppOpenAdManager::Instance() {
  // A new client (a new engine on this thread) starts a new manager: ads of the old one are
  // served by nobody.
  const std::uint64_t client = bb::ad_client().id();
  std::shared_ptr<AppOpenAdManager>& instance = bb::engine_local<Kept>().manager;
  // The private constructor is out of reach of std::make_shared, yet a shared_ptr must own the
  // object for weak_from_this to work.
  if (!instance || instance->client_id_ != client)
    instance = std::shared_ptr<AppOpenAdManager>(new AppOpenAdManager(ad_units::app_open(), client));
  return *instance;
}

void AppOpenAdManager::LoadAd() {
  bb::ad_client().load_app_open(AD_UNIT_ID, bb::ScreenOrientation::portrait, bb::AdRequest{},
                                [weak = weak_from_this()](std::shared_ptr<bb::AppOpenAd> loaded,
                                                          std::optional<bb::AdError> error) {
                                  // The request may outlive the manager, so its result is dropped
                                  // when the manager is gone.
                                  auto self = weak.lock();
                                  if (!self) return;
                                  if (error || !loaded) {
                                    bb::log_info(
                                        bb::str("Failed to load the ad. (reason: ", error ? error->message : "", ")"));
                                    return;
                                  }
                                  self->ad = std::move(loaded);
                                });
}

void AppOpenAdManager::ShowAdIfAvailable() {
  if (!ad || isShowingAd || showing_requested_) return;
  const std::weak_ptr<AppOpenAdManager> weak = weak_from_this();
  // Wraps a handler of any signature. The manager owns the ad and the ad holds these handlers, so
  // a strong pointer captured here would form a cycle.
  auto handle = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto self = weak.lock()) ((*self).*fn)(args...);
    };
  };
  ad->on_dismissed = handle(&AppOpenAdManager::HandleAdDidDismissFullScreenContent);
  ad->on_failed_to_present = handle(&AppOpenAdManager::HandleAdFailedToPresentFullScreenContent);
  ad->on_presented = handle(&AppOpenAdManager::HandleAdDidPresentFullScreenContent);
  ad->on_impression = handle(&AppOpenAdManager::HandleAdDidRecordImpression);
  ad->on_paid = handle(&AppOpenAdManager::HandlePaidEvent);
  // Set before show(), so that a failure reported from inside the call can clear it; set
  // afterwards, it would stay true and block later shows.
  showing_requested_ = true;
  ad->show();
}

void AppOpenAdManager::HandleAdDidDismissFullScreenContent() {
  bb::log_info("Closed app open ad");
  isShowingAd = false;
  ad.reset();
  LoadAd();
}

void AppOpenAdManager::HandleAdFailedToPresentFullScreenContent(const bb::AdError& error) {
  bb::log_info(bb::str("Failed to present the ad (reason: ", error.message, ")"));
  showing_requested_ = false;
  ad.reset();
  LoadAd();
}

void AppOpenAdManager::HandleAdDidPresentFullScreenContent() {
  bb::log_info("Displayed app open ad");
  showing_requested_ = false;
  isShowingAd = true;
}

void AppOpenAdManager::HandleAdDidRecordImpression() { bb::log_info("Recorded ad impression"); }

void AppOpenAdManager::HandlePaidEvent(const bb::AdRevenue& revenue) {
  bb::log_info(bb::str("Received paid event. (currency: ", revenue.currency_code, ", value: ", revenue.value));
}

}  // namespace boxbots

/*
 * Forwards creation and resume to the engine's one AppOpenAdManager, which holds all the ad state.
 */
#include "ads/ads_pause.hpp"

#include "ads/app_open_ad_manager.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(ads_pause);

void ads_pause::awake() { AppOpenAdManager::Instance().LoadAd(); }

void ads_pause::on_application_pause(bool paused) {
  if (!paused) AppOpenAdManager::Instance().ShowAdIfAvailable();
}

}  // namespace boxbots

/*
 * Runs a short timed sequence: awake sets up ads and the counter, then starts a coroutine that
 * waits, offers the ad, waits again and loads the lobby. Resuming the app offers the ad too,
 * independently of that coroutine.
 */
#include "lobby/ui_start.hpp"

#include "ads/app_open_ad_manager.hpp"
#include "design/scene_names.hpp"
#include "design/settings_keys.hpp"
#include "platform/ads/ad_client.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(UI_Start);

void UI_Start::describe(bb::Describe<UI_Start>& d) {
  d.method("ads", &UI_Start::ads).method("Btn_Start", &UI_Start::Btn_Start);
}

void UI_Start::awake() {
  bb::ad_client().initialize({});
  bb::settings().set_int(settings_keys::ads, 0);
  // Requested before the routine starts, which gives the ad offer_delay seconds to load before the
  // first offer.
  AppOpenAdManager::Instance().LoadAd();
  start_routine(ads());
}

bb::Routine UI_Start::ads() {
  co_await bb::wait_seconds(offer_delay);
  AppOpenAdManager::Instance().ShowAdIfAvailable();
  co_await bb::wait_seconds(lobby_delay);
  bb::load_scene(scene::lobby);
}

void UI_Start::Btn_Start() {}

void UI_Start::on_application_pause(bool paused) {
  if (!paused) AppOpenAdManager::Instance().ShowAdIfAvailable();
}

}  // namespace boxbots

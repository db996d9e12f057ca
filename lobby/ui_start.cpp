#include "lobby/ui_start.hpp"

#include "ads/app_open_ad_manager.hpp"
#include "design/scene_names.hpp"
#include "platform/ads/ad_client.hpp"
#include "platform/store/settings_store.hpp"

namespace bb {

BB_REGISTER_COMPONENT(UI_Start);

void UI_Start::describe(Describe<UI_Start>& d) {
  d.method("ads", &UI_Start::ads).method("Btn_Start", &UI_Start::Btn_Start);
}

void UI_Start::awake() {
  ad_client().initialize({});
  settings().set_int("ads", 0);
  AppOpenAdManager::Instance().LoadAd();
  start_routine(ads());
}

Routine UI_Start::ads() {
  co_await wait_seconds(offer_delay);
  AppOpenAdManager::Instance().ShowAdIfAvailable();
  co_await wait_seconds(lobby_delay);
  load_scene(scene::lobby);
}

void UI_Start::Btn_Start() {}

void UI_Start::on_application_pause(bool paused) {
  if (!paused) AppOpenAdManager::Instance().ShowAdIfAvailable();
}

}  // namespace bb

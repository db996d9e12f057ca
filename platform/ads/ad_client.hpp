#pragma once
// The advertising client: initialisation, banners, interstitials and app-open ads.
//
// On desktop it is a local stand-in that serves the game's own house ads: loads fill or fail and
// take the time that HouseAdOptions sets, banners show as a strip drawn by the game, and the
// full-screen formats cover the screen until clicked or until their time runs out.
//
// Every callback and event runs inside update(), which AdsSubsystem calls in the event phase of
// each frame: on the thread that runs the frame and never inside the call that caused it.
//
// One client per engine: constructing one makes it the current engine's client (ad_client()) until
// it is destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ad_types.hpp"
#include "platform/ads/app_open_ad.hpp"
#include "platform/ads/banner_view.hpp"
#include "platform/ads/house_ad_options.hpp"
#include "platform/ads/interstitial_ad.hpp"
#include "platform/core/registry.hpp"

namespace bb {

class AdClient {
 public:
  explicit AdClient(HouseAdOptions options = {});
  ~AdClient();
  AdClient(const AdClient&) = delete;
  AdClient& operator=(const AdClient&) = delete;

  // Starts the client; `on_complete` runs once it is ready (each call gets its own completion).
  // Ads may be requested before that.
  void initialize(std::function<void()> on_complete);
  bool initialized() const;

  std::shared_ptr<BannerView> create_banner(std::string unit_id, AdSize size, AdPosition position);
  std::shared_ptr<InterstitialAd> create_interstitial(std::string unit_id);

  // Loads an app-open ad; `done` later receives the ad, or null and the load error.
  using AppOpenLoaded = std::function<void(std::shared_ptr<AppOpenAd> ad, std::optional<AdError> error)>;
  void load_app_open(std::string unit_id, ScreenOrientation orientation, const AdRequest& request, AppOpenLoaded done);

  // ---- The engine's side. ----
  // Advances to `now` (engine seconds): closes a full-screen ad whose time is up, then runs the
  // callbacks that are due. Callbacks that these callbacks cause wait for the next update.
  void update(double now);
  // A click on the full-screen ad on screen closes it; false when there is none.
  bool close_full_screen();
  // What is on screen, for drawing: loaded banners that are not destroyed, and the full-screen ad.
  std::vector<std::shared_ptr<const BannerView>> visible_banners() const;
  // Banners made and not destroyed, loaded or not (their place on screen is spoken for).
  std::vector<std::shared_ptr<BannerView>> live_banners() const;
  const FullScreenAd* full_screen() const;
  float full_screen_time_left() const;  // seconds until it closes by itself

  HouseAdOptions& options();

  // Tells clients apart over time: no two clients made in one process share it.
  std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<detail::AdServer> server_;
  std::uint64_t id_;
  std::optional<Provision<AdClient>> provision_;  // none for the idle client
  friend AdClient& ad_client();
  struct Idle {};
  explicit AdClient(Idle);
};

// The current engine's client. Where none exists, an idle one whose callbacks never run.
AdClient& ad_client();

}  // namespace bb

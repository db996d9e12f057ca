/*
 * Starts the ad client, then looks through its live banners for one to reuse before asking for a
 * new one. The component has no teardown of its own, so a banner is released here only by
 * delBanner.
 */
#include "ads/ads_ban_over.hpp"

#include "ads/ad_units.hpp"
#include "platform/ads/ad_client.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(ads_banOver);

void ads_banOver::describe(bb::Describe<ads_banOver>& d) {
  d.method("RequestBanner", &ads_banOver::RequestBanner).method("delBanner", &ads_banOver::delBanner);
}

void ads_banOver::awake() {
  // Banners may be requested before initialisation completes.
  bb::ad_client().initialize({});
  RequestBanner();
}

void ads_banOver::RequestBanner() {
  const std::string unit = ad_units::banner();
  const bb::AdSize size = bb::AdSize::banner();
  for (const auto& live : bb::ad_client().live_banners()) {
    // A banner that differs in unit, size or position is left alone.
    if (live->unit_id() != unit || live->size() != size || live->position() != bb::AdPosition::bottom) continue;
    if (live->loaded()) {
      bannerView = live;
      return;
    }
    live->destroy();  // never filled (or still loading): make way for a fresh request
  }
  bannerView = bb::ad_client().create_banner(unit, size, bb::AdPosition::bottom);
  bannerView->load(bb::AdRequest{});
}

void ads_banOver::delBanner() {
  // The reset below makes a second call do nothing.
  if (!bannerView) return;
  bannerView->destroy();
  bannerView.reset();
}

}  // namespace boxbots

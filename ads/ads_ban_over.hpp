#pragma once
// The banner holder of a scene that shows a banner: a standard 320 x 50 banner at the bottom of
// the screen for the banner ad unit, requested when the component is created.
//
// The banner outlives the scene (only delBanner takes it down), so a later holder adopts a loaded
// banner of the same unit that is still on screen instead of stacking a second one over it. The
// game's canvases keep the banner's strip free while it exists (see AdsSubsystem).

#include <memory>

#include "platform/ads/banner_view.hpp"
#include "platform/core/core.hpp"

namespace boxbots {

class ads_banOver : public bb::Component {
  BB_COMPONENT(ads_banOver)
 public:
  std::shared_ptr<bb::BannerView> bannerView;

  // Creates (or adopts) the banner and loads it with an empty request.
  void RequestBanner();
  // Takes the banner down for good.
  void delBanner();

  void awake() override;
  static void describe(bb::Describe<ads_banOver>& d);
};

}  // namespace boxbots

#include "platform/ads/ads_subsystem.hpp"

#include <limits>

#include "platform/ads/house_ad_view.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

BB_REGISTER_COMPONENT(HouseAdView);

AdsSubsystem::AdsSubsystem(HouseAdOptions options) : client_(std::make_unique<AdClient>(std::move(options))) {}

AdsSubsystem::~AdsSubsystem() {
  if (auto* view = view_ ? view_->get_component<HouseAdView>() : nullptr) view->client = nullptr;
}

void AdsSubsystem::pump_events() {
  if (!view_) {
    SceneObject& o = create_object("HouseAds");
    keep_across_scenes(o);
    auto& canvas = o.add_component<Canvas>();
    canvas.sort_order = std::numeric_limits<std::int32_t>::max();
    o.add_component<UiRect>();
    o.add_component<HouseAdView>().client = client_.get();
    view_.reset(&o);
  }
  client_->update(time().now);
}

}  // namespace bb

#include "platform/ads/ads_subsystem.hpp"

#include <algorithm>
#include <limits>

#include "platform/ads/house_ad_view.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

BB_REGISTER_COMPONENT(HouseAdView);

AdsSubsystem::AdsSubsystem(HouseAdOptions options) : client_(std::make_unique<AdClient>(std::move(options))) {}

AdsSubsystem::~AdsSubsystem() {
  if (auto* view = view_ ? view_->get_component<HouseAdView>() : nullptr) view->client = nullptr;
  set_reserved_bottom_strip(0.0f);
}

// The bottom banners' strip, kept free by the game's canvases from the moment a banner is made,
// so controls do not jump when it loads and a banner that stays across scenes covers none.
void AdsSubsystem::reserve_banner_strip() {
  const float k = HouseAdView::point_scale(screen_size().y);
  float strip = 0.0f;
  for (const auto& b : client_->live_banners())
    if (b->position() == AdPosition::bottom) strip = std::max(strip, static_cast<float>(b->size().height) * k);
  set_reserved_bottom_strip(strip);
}

void AdsSubsystem::pump_events() {
  if (!view_) {
    SceneObject& o = create_object("HouseAds");
    keep_across_scenes(o);
    auto& canvas = o.add_component<Canvas>();
    canvas.sort_order = std::numeric_limits<std::int32_t>::max();
    canvas.keep_bottom_strip_free = false;  // the banners draw in it
    o.add_component<UiRect>();
    o.add_component<HouseAdView>().client = client_.get();
    view_.reset(&o);
  }
  client_->update(time().now);
  reserve_banner_strip();
}

}  // namespace bb

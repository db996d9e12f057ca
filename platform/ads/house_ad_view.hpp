#pragma once
// The house ads on screen: banners as strips at the top or bottom, and a full-screen ad with its
// countdown. A UI graphic on a canvas above every other, so it draws over the game's controls and
// a full-screen ad catches every press (the press closes it) before any control sees it.

#include <algorithm>

#include "platform/ads/ad_types.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer_handlers.hpp"

namespace bb {

class AdClient;

class HouseAdView : public Graphic, public PointerPressHandler {
  BB_COMPONENT(HouseAdView)
 public:
  AdClient* client = nullptr;  // set by AdsSubsystem, which outlives the object

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  // Everything while a full-screen ad is up; over a banner otherwise.
  bool catches_pointer(Vec2 screen, const Rect& rect) const override;
  void on_pointer_press(const PointerInfo& e) override;

  // Screen rectangle of a banner of `size` points at the top or bottom, centred.
  static Rect banner_rect(const Rect& screen, AdSize size, AdPosition position, float scale);
  // Pixels per banner point on a screen `screen_height` pixels high: one up to 720 pixels, more
  // above, so a banner keeps its share of a tall screen.
  static float point_scale(float screen_height) { return std::max(screen_height / 720.0f, 1.0f); }
};

}  // namespace bb

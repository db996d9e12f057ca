/*
 * Draws the game's own ads over the rest of the screen and decides which presses they take.
 * Drawing and hit testing both ask the client afresh for its visible banners and full-screen ad,
 * and both place banners with the same rectangle and scale, so the area seen is the area that
 * catches the pointer. The view keeps no ad state of its own, and without a client it draws
 * nothing and catches nothing.
 */
#include "platform/ads/house_ad_view.hpp"

#include <cmath>

#include "platform/ads/ad_client.hpp"
#include "platform/core/log.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/modal.hpp"

namespace bb {
namespace {
const Color ink{0.07f, 0.09f, 0.13f, 1.0f};
const Color accent{1.0f, 0.62f, 0.18f, 1.0f};
const Color paper{0.93f, 0.95f, 0.98f, 1.0f};
}  // namespace

// On a 1920 by 1080 screen the scale is 1.5, so a 320 by 50 banner measures 480 by 75 pixels and
// sits at x 720, with y 0 at the top or 1005 at the bottom.
Rect HouseAdView::banner_rect(const Rect& screen, AdSize size, AdPosition position, float scale) {
  const float w = static_cast<float>(size.width) * scale, h = static_cast<float>(size.height) * scale;
  const float x = screen.x + (screen.w - w) * 0.5f;
  const float y = position == AdPosition::top ? screen.y : screen.bottom() - h;
  return Rect{x, y, w, h};
}

bool HouseAdView::catches_pointer(Vec2 screen, const Rect& rect) const {
  if (!client) return false;
  if (client->full_screen()) return true;
  for (const auto& b : client->visible_banners())
    if (banner_rect(rect, b->size(), b->position(), point_scale(rect.h)).contains(screen)) return true;
  return false;
}

void HouseAdView::on_pointer_press(const PointerInfo& /*e*/) {
  if (client) client->close_full_screen();
}

void HouseAdView::draw(Canvas2D& out, const Rect& rect, Color /*tint*/, float /*scale*/) const {
  if (!client) return;
  const float k = point_scale(rect.h);
  for (const auto& b : client->visible_banners()) {
    const Rect r = banner_rect(rect, b->size(), b->position(), k);
    out.fill_rect(r, ink);
    out.fill_rect(Rect{r.x, r.y, 6.0f * k, r.h}, accent);
    // The text box stops 36 points short of the right edge, which leaves a gap of 2 points before
    // the "AD" mark.
    out.draw_text("BOXBOTS  build it, drive it, win", Rect{r.x + 14.0f * k, r.y, r.w - 50.0f * k, r.h}, 15.0f * k,
                  paper, TextAlign::start, TextAlign::center);
    out.draw_text("AD", Rect{r.right() - 34.0f * k, r.y, 28.0f * k, r.h}, 11.0f * k, accent, TextAlign::center,
                  TextAlign::center);
  }
  // A modal panel dims the whole screen: the banners too, and the strip kept free for them.
  if (const auto dim = modal_dim()) {
    // Bottom banners are left to the strip fill below: dimming them here too would darken them
    // twice where the two overlap.
    for (const auto& b : client->visible_banners())
      if (b->position() == AdPosition::top) out.fill_rect(banner_rect(rect, b->size(), b->position(), k), *dim);
    if (const float strip = reserved_bottom_strip(); strip > 0.0f)
      out.fill_rect(Rect{rect.x, rect.bottom() - strip, rect.w, strip}, *dim);
  }
  const FullScreenAd* ad = client->full_screen();
  if (!ad) return;
  out.fill_rect(rect, Color(0.02f, 0.03f, 0.05f, 0.92f));
  // Sizing by the shorter side keeps the card and the line under it on screen in either
  // orientation: together they end at 0.85 of that side.
  const float s = std::min(rect.w, rect.h);
  const Rect card{rect.x + (rect.w - s * 0.8f) * 0.5f, rect.y + s * 0.15f, s * 0.8f, s * 0.6f};
  out.fill_rect(card, ink);
  out.stroke_rect(card, std::max(2.0f, s * 0.006f), accent);
  out.draw_text("BOXBOTS", Rect{card.x, card.y + card.h * 0.12f, card.w, card.h * 0.3f}, s * 0.11f, accent,
                TextAlign::center, TextAlign::center);
  out.draw_text("Build a robot from blocks.\nFight fourteen others in the arena.",
                Rect{card.x, card.y + card.h * 0.45f, card.w, card.h * 0.3f}, s * 0.04f, paper, TextAlign::center,
                TextAlign::center);
  // Rounded up, so 4.2 seconds left reads as 5 and the count shows 0 only when no time is left.
  const int left = static_cast<int>(std::ceil(client->full_screen_time_left()));
  out.draw_text(str(ad->format() == FullScreenAd::Format::app_open ? "Welcome" : "Break time", "  -  closes in ", left,
                    " s, or click"),
                Rect{rect.x, card.bottom() + s * 0.04f, rect.w, s * 0.06f}, s * 0.035f, paper, TextAlign::center,
                TextAlign::center);
}

}  // namespace bb

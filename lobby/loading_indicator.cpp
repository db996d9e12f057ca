/*
 * Draws a ring of dots whose brightest one is worked out from the engine's time alone, so nothing
 * is stored between frames and indicators with the same settings turn in step.
 */
#include "lobby/loading_indicator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/time.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/sprite.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(LoadingIndicator);

void LoadingIndicator::describe(bb::Describe<LoadingIndicator>& d) {
  describe_graphic(d);
  d.field("dots", &LoadingIndicator::dots).field("turns_per_second", &LoadingIndicator::turns_per_second);
}

void LoadingIndicator::draw(bb::Canvas2D& out, const bb::Rect& rect, bb::Color tint, float /*scale*/) const {
  const bb::Sprite* dot = bb::find_sprite("ui/circle");
  // At least one dot, so the divisions by n below are sound.
  const int n = std::clamp(dots, 1, 64);
  if (!dot || rect.w <= 0.0f || rect.h <= 0.0f) return;
  const float radius = std::min(rect.w, rect.h) * 0.5f;
  const float dot_size = radius * 0.3f;
  // Pulled in by half a dot, so the dots' outer edges just touch the largest circle that fits.
  const float ring = radius - dot_size * 0.5f;
  const bb::Vec2 centre(rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f);
  // Only the fraction of a turn is kept, before the value is narrowed.
  const double turn = std::fmod(bb::time().now * static_cast<double>(turns_per_second), 1.0);
  const int lead = static_cast<int>(std::floor(turn * n)) % n;
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    const bb::Vec2 p = centre + bb::Vec2(std::sin(a), -std::cos(a)) * ring;  // clockwise from the top
    const int behind = (lead - i + n) % n;                                   // 0: the bright dot
    bb::Color c = color * tint;
    // With 8 dots and 0.3 of a turn the lead is dot 2 at full alpha; dot 1 has 0.9 and dot 3,
    // seven behind, 0.3.
    c.a *= 1.0f - 0.8f * static_cast<float>(behind) / static_cast<float>(n);
    out.draw_sprite(bb::Rect{p.x - dot_size * 0.5f, p.y - dot_size * 0.5f, dot_size, dot_size}, *dot, c);
  }
}

}  // namespace boxbots

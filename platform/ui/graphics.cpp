/*
 * Draws text, sprite images and raw textures into the pixel rectangle they are given, each
 * multiplying its own colour by the tint passed in. Text either shrinks towards its box or, when
 * it scrolls and overflows, is clipped to it. The two image kinds fall back to a filled rectangle
 * when there is no picture to draw.
 */
#include <algorithm>

#include "platform/gfx/canvas.hpp"
#include "platform/gfx/font.hpp"
#include "platform/gfx/sprite.hpp"
#include "platform/gfx/texture.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"

namespace bb {
namespace {
TextAlign align_from(std::int32_t v) { return v <= 0 ? TextAlign::start : v == 1 ? TextAlign::center : TextAlign::end; }
}  // namespace

// Measured at the full, unshrunk size in pixels, the same unit as the box width.
bool Text::overflows(float box_width, float scale) const {
  return Font::default_font().measure(text, font_size * scale).x > box_width;
}

float Text::drawn_size(float box_width, float scale) const {
  const float px = font_size * scale;
  // Scrolling text keeps its full size, since its excess is clipped instead.
  if (scrolls || shrink_limit >= 1.0f || text.empty()) return px;
  const float width = Font::default_font().measure(text, px).x;
  if (width <= box_width || width <= 0.0f) return px;
  // The limit wins over fitting. Text 400 pixels wide at size 40 in a 200 pixel box needs a factor
  // of 0.5: a limit of 0.3 gives size 20, while a limit of 0.7 stops at 28 and the text stays
  // wider than the box.
  return px * std::max(std::clamp(shrink_limit, 0.0f, 1.0f), box_width / width);
}

void Text::draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const {
  if (text.empty()) return;
  if (!scrolls || !overflows(rect.w, scale)) {
    out.draw_text(text, rect, drawn_size(rect.w, scale), color * tint, align_from(horizontal_align),
                  align_from(vertical_align));
    return;
  }
  out.push_clip(rect);
  // The left edge moves out by the scroll and the width grows by as much, so the right edge stays
  // put. A scroll of 30 units at scale 2 moves the text 60 pixels.
  const Rect moved{rect.x - scroll_x * scale, rect.y, rect.w + scroll_x * scale, rect.h};
  out.draw_text(text, moved, font_size * scale, color * tint, TextAlign::start, align_from(vertical_align));
  out.pop_clip();
}

void Text::describe(Describe<Text>& d) {
  describe_graphic(d);
  d.field("text", &Text::text)
      .field("font_size", &Text::font_size)
      .field("horizontal_align", &Text::horizontal_align)
      .field("vertical_align", &Text::vertical_align)
      .field("shrink_limit", &Text::shrink_limit, FieldRange{0.0f, 1.0f});
}

void SpriteImage::set_sprite(const Sprite* s) { sprite = s ? s->name : std::string(); }

Rect SpriteImage::fitted(const Rect& rect, Vec2 picture_size) const {
  if (!keep_aspect || picture_size.x <= 0.0f || picture_size.y <= 0.0f || rect.w <= 0.0f || rect.h <= 0.0f) return rect;
  // The smaller ratio lets both sides fit. A 50 by 50 picture in a 200 by 100 rectangle gets a
  // factor of 2 and is drawn 100 by 100, 50 pixels in from the left.
  const float k = std::min(rect.w / picture_size.x, rect.h / picture_size.y);
  const Vec2 s = picture_size * k;
  return Rect{rect.x + (rect.w - s.x) * 0.5f, rect.y + (rect.h - s.y) * 0.5f, s.x, s.y};
}

void SpriteImage::draw(Canvas2D& out, const Rect& rect, Color tint, float /*scale*/) const {
  // The sprite is held by name and looked up on each draw; a name that finds nothing looks the
  // same as an empty one.
  const Sprite* s = sprite.empty() ? nullptr : find_sprite(sprite);
  if (!s) {
    out.fill_rect(rect, color * tint);
    return;
  }
  // Tested before the borders, so a turned sprite is drawn as one piece even if it has fixed
  // edges.
  if (rotation != 0.0f) {
    // Screen y runs down, so a counter-clockwise turn is a negative one on screen.
    out.draw_sprite_rotated(fitted(rect, s->pixel_size), *s, -rotation, color * tint);
    return;
  }
  const bool sliced = s->border.left > 0 || s->border.top > 0 || s->border.right > 0 || s->border.bottom > 0;
  if (sliced && !keep_aspect)
    out.draw_nine_slice(rect, *s, color * tint);  // panels and buttons keep their corners
  else
    out.draw_sprite(fitted(rect, s->pixel_size), *s, color * tint);
}

void SpriteImage::describe(Describe<SpriteImage>& d) {
  describe_graphic(d);
  d.field("sprite", &SpriteImage::sprite)
      .field("keep_aspect", &SpriteImage::keep_aspect)
      .field("rotation", &SpriteImage::rotation, FieldRange{-3600.0f, 3600.0f});
}

void RawImage::draw(Canvas2D& out, const Rect& rect, Color tint, float /*scale*/) const {
  if (texture)
    out.draw_texture(rect, *texture, color * tint, uv);
  else
    out.fill_rect(rect, color * tint);
}

void RawImage::describe(Describe<RawImage>& d) { describe_graphic(d); }

}  // namespace bb

/*
 * Draws the three kinds of graphic: text, sprites and raw textures. Each multiplies its own colour
 * by the tint passed in. Images with nothing to show fill their rectangle with that colour, while
 * empty text draws nothing.
 */
#include <algorithm>

#include "platform/gfx/canvas.hpp"
#include "platform/gfx/sprite.hpp"
#include "platform/gfx/texture.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"

namespace bb {
namespace {
TextAlign align_from(std::int32_t v) {
  // Numbers outside 0 to 2 are accepted: below 0 counts as start, above 2 as end.
  return v <= 0 ? TextAlign::start : v == 1 ? TextAlign::center : TextAlign::end;
}
}  // namespace

void Text::draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const {
  if (text.empty()) return;
  out.draw_text(text, rect, font_size * scale, color * tint, align_from(horizontal_align), align_from(vertical_align));
}

void Text::describe(Describe<Text>& d) {
  describe_graphic(d);
  d.field("text", &Text::text)
      .field("font_size", &Text::font_size)
      .field("horizontal_align", &Text::horizontal_align)
      .field("vertical_align", &Text::vertical_align);
}

// Only the name is kept, and draw() looks the sprite up by it each time; null clears the name,
// which gives a plain filled rectangle.
void SpriteImage::set_sprite(const Sprite* s) { sprite = s ? s->name : std::string(); }

Rect SpriteImage::fitted(const Rect& rect, Vec2 picture_size) const {
  if (!keep_aspect || picture_size.x <= 0.0f || picture_size.y <= 0.0f || rect.w <= 0.0f || rect.h <= 0.0f)
    return rect;
  // The smaller ratio makes the whole picture fit, centred in the space left over. A 50x50 picture
  // in a 200x100 rectangle at the origin gets k = min(4, 2) = 2, so it is drawn 100x100 at x 50, y
  // 0.
  const float k = std::min(rect.w / picture_size.x, rect.h / picture_size.y);
  const Vec2 s = picture_size * k;
  return Rect{rect.x + (rect.w - s.x) * 0.5f, rect.y + (rect.h - s.y) * 0.5f, s.x, s.y};
}

void SpriteImage::draw(Canvas2D& out, const Rect& rect, Color tint, float /*scale*/) const {
  const Sprite* s = sprite.empty() ? nullptr : find_sprite(sprite);
  if (!s) {
    out.fill_rect(rect, color * tint);
    return;
  }
  const bool sliced = s->border.left > 0 || s->border.top > 0 || s->border.right > 0 || s->border.bottom > 0;
  // keep_aspect wins over the borders: such a sprite is scaled as a whole.
  if (sliced && !keep_aspect)
    out.draw_nine_slice(rect, *s, color * tint);  // panels and buttons keep their corners
  else
    out.draw_sprite(fitted(rect, s->pixel_size), *s, color * tint);
}

void SpriteImage::describe(Describe<SpriteImage>& d) {
  describe_graphic(d);
  d.field("sprite", &SpriteImage::sprite).field("keep_aspect", &SpriteImage::keep_aspect);
}

void RawImage::draw(Canvas2D& out, const Rect& rect, Color tint, float /*scale*/) const {
  if (texture)
    out.draw_texture(rect, *texture, color * tint, uv);
  else
    out.fill_rect(rect, color * tint);
}

// The texture and uv are not described as fields; only the shared graphic fields are.
void RawImage::describe(Describe<RawImage>& d) { describe_graphic(d); }


}  // namespace bb

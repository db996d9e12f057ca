/*
 * Turns 2D drawing calls into coloured, textured quads and collects them in one batch, each stored
 * with the clip rectangle in force when it was recorded. Nothing reaches the GPU from the shape
 * calls themselves: flush() moves the batch into a screen pass of the graphics context, which
 * draws it later. Solid fills and sprites sample the sprite atlas, text samples the glyph atlas
 * and textures bring their own image, and the source value in each vertex tells the shader which
 * one to use.
 */
#include "platform/gfx/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/gfx/internal/font_impl.hpp"
#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/texture.hpp"

namespace bb {

namespace {

// Rounds to the nearest step, so 0.5 becomes 128; out-of-range colours saturate instead of
// wrapping.
unsigned char byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// A quad from its four corners (top-left, top-right, bottom-right, bottom-left) and uv corners.
void make_quad(gl::Vertex (&q)[4], const Vec2 (&p)[4], float u0, float v0, float u1, float v1, Color c, float source) {
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i)
    q[i] = gl::Vertex{p[i].x, p[i].y, us[i], vs[i], byte(c.r), byte(c.g), byte(c.b), byte(c.a), source};
}

void make_rect(gl::Vertex (&q)[4], const Rect& r, float u0, float v0, float u1, float v1, Color c, float source) {
  const Vec2 p[4] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
  make_quad(q, p, u0, v0, u1, v1, c, source);
}

}  // namespace

struct Canvas2D::Impl {
  QuadBatch batch;
  std::vector<Rect> clips;
  Clip clip;  // current scissor in framebuffer pixels
  const Sprite* white = find_sprite("ui/white");

  void update_clip(int screen_h) {
    // A default clip stands for no clipping, unlike the zero-sized clip below, which hides
    // everything.
    if (clips.empty()) {
      clip = {};
      return;
    }
    Rect r = clips.front();
    for (const Rect& c : clips) r = intersect(r, c);
    // Rounds outwards so that partly covered pixels stay visible, then flips y because GL counts
    // scissor rows from the bottom. On a 720-pixel screen, y 10.3 to 50.2 becomes rows 10 to 51,
    // giving a clip at y 669 with height 41. Rectangles that do not meet give size 0, never a
    // negative one.
    int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    int x1 = static_cast<int>(std::ceil(r.right())), y1 = static_cast<int>(std::ceil(r.bottom()));
    clip = Clip{x0, screen_h - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
};

Canvas2D::Canvas2D(Graphics& graphics) : graphics_(graphics), impl_(std::make_unique<Impl>()) {}
Canvas2D::~Canvas2D() = default;

Vec2 Canvas2D::size() const {
  return {static_cast<float>(graphics_.screen_width()), static_cast<float>(graphics_.screen_height())};
}

const Font& Canvas2D::font() const { return Font::default_font(); }

void Canvas2D::fill_rect(const Rect& r, Color c) {
  const Sprite& w = *impl_->white;
  // All four corners sample the middle of the white sprite, so its edges never show and the fill
  // shares a draw call with other sprites.
  Vec2 mid = w.uv.center();
  gl::Vertex q[4];
  make_rect(q, r, mid.x, mid.y, mid.x, mid.y, c, gl::source_atlas);
  impl_->batch.add(q, 0, impl_->clip);
}

void Canvas2D::stroke_rect(const Rect& r, float t, Color c) {
  // Limits the frame to half the rectangle: 3 pixels asked for in a 10 by 4 rectangle become 2,
  // and the top and bottom strips then fill it.
  t = std::min({t, r.w * 0.5f, r.h * 0.5f});
  fill_rect({r.x, r.y, r.w, t}, c);
  fill_rect({r.x, r.bottom() - t, r.w, t}, c);
  // The side strips fit between the top and bottom ones, so a translucent colour is not blended
  // twice in the corners.
  fill_rect({r.x, r.y + t, t, r.h - 2 * t}, c);
  fill_rect({r.right() - t, r.y + t, t, r.h - 2 * t}, c);
}

void Canvas2D::draw_sprite(const Rect& r, const Sprite& s, Color tint) {
  gl::Vertex q[4];
  make_rect(q, r, s.uv.x, s.uv.y, s.uv.right(), s.uv.bottom(), tint, gl::source_atlas);
  impl_->batch.add(q, 0, impl_->clip);
}

void Canvas2D::draw_sprite_rotated(const Rect& r, const Sprite& s, float degrees, Color tint) {
  float a = degrees * deg_to_rad, cs = std::cos(a), sn = std::sin(a);
  Vec2 c = r.center(), h{r.w * 0.5f, r.h * 0.5f};
  // With y pointing down this rotation runs clockwise: at 90 degrees the corner at (-h.x, -h.y)
  // moves to (h.y, -h.x), the top right. The uv corners stay with their points, so the picture
  // turns too.
  auto at = [&](float dx, float dy) { return Vec2{c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs}; };
  const Vec2 p[4] = {at(-h.x, -h.y), at(h.x, -h.y), at(h.x, h.y), at(-h.x, h.y)};
  gl::Vertex q[4];
  make_quad(q, p, s.uv.x, s.uv.y, s.uv.right(), s.uv.bottom(), tint, gl::source_atlas);
  impl_->batch.add(q, 0, impl_->clip);
}

void Canvas2D::draw_nine_slice(const Rect& r, const Sprite& s, Color tint, float border_scale) {
  // Screen edges, limited so that opposite edges never overlap.
  float l = s.border.left * border_scale, rt = s.border.right * border_scale;
  float t = s.border.top * border_scale, b = s.border.bottom * border_scale;
  // Both edges shrink by the same factor: two 8-pixel edges in a width of 12 become 6 each, which
  // leaves no middle column.
  if (l + rt > r.w) {
    float k = r.w / (l + rt);
    l *= k, rt *= k;
  }
  if (t + b > r.h) {
    float k = r.h / (t + b);
    t *= k, b *= k;
  }
  const float xs[4] = {r.x, r.x + l, r.right() - rt, r.right()};
  const float ys[4] = {r.y, r.y + t, r.bottom() - b, r.bottom()};
  // Converts border pixels to uv units. The borders are taken unscaled here, since border_scale
  // changes only their size on screen, not the part of the sprite they show.
  float du = s.uv.w / s.pixel_size.x, dv = s.uv.h / s.pixel_size.y;
  const float us[4] = {s.uv.x, s.uv.x + s.border.left * du, s.uv.right() - s.border.right * du, s.uv.right()};
  const float vs[4] = {s.uv.y, s.uv.y + s.border.top * dv, s.uv.bottom() - s.border.bottom * dv, s.uv.bottom()};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Skips cells without area, such as those of a missing border or a squeezed-out middle.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      gl::Vertex q[4];
      make_rect(q, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, us[i], vs[j], us[i + 1], vs[j + 1], tint,
                gl::source_atlas);
      impl_->batch.add(q, 0, impl_->clip);
    }
}

void Canvas2D::draw_texture(const Rect& r, Texture& t, Color tint, const Rect& uv) {
  GLuint name = TextureAccess::gpu_texture(t);
  if (!name) return;
  float v0 = uv.y, v1 = uv.bottom();
  // Callers give uv from the picture's top, so a texture stored bottom row first needs v mirrored:
  // 0 to 0.25 becomes 1 to 0.75.
  if (TextureAccess::bottom_up(t)) v0 = 1.0f - v0, v1 = 1.0f - v1;
  gl::Vertex q[4];
  make_rect(q, r, uv.x, v0, uv.right(), v1, tint, gl::source_image);
  impl_->batch.add(q, name, impl_->clip);
}

void Canvas2D::draw_text(std::string_view text, Vec2 top_left, float size_px, Color c) {
  if (size_px <= 0.0f) return;
  const Font& f = font();
  auto& glyphs = *graphics_.impl().glyphs;
  // Sizes snap to quarter pixels so that nearly equal sizes share cached glyphs: 13.3 becomes 53
  // quarters, or 13.25 pixels.
  int size_q = std::max(1, static_cast<int>(std::lround(size_px * 4.0f)));
  float px = static_cast<float>(size_q) * 0.25f;
  float line_h = f.line_height(px);
  float pen_x = std::round(top_left.x), baseline = std::round(top_left.y + f.ascent(px));
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    if (cp == U'\n') {
      pen_x = std::round(top_left.x);
      baseline += line_h;
      continue;
    }
    const Glyph& g = glyphs.glyph(f, cp, size_q);
    if (!g.blank) {
      // The picture lands on whole pixels horizontally, while pen_x keeps its fraction so that
      // rounding does not add up along the line.
      float x = std::round(pen_x + g.x0), y = baseline + g.y0;
      gl::Vertex q[4];
      make_rect(q, {x, y, g.w, g.h}, g.u0, g.v0, g.u1, g.v1, c, gl::source_glyph);
      impl_->batch.add(q, 0, impl_->clip);
    }
    // Peeks at the following code point through a copy of the index, because the advance depends
    // on the pair; a line break or the end of the text counts as no neighbour.
    std::size_t j = i;
    char32_t next = j < text.size() ? next_code_point(text, j) : 0;
    pen_x += f.impl().advance(cp, next == U'\n' ? 0 : next, px);
  }
}

void Canvas2D::draw_text(std::string_view text, const Rect& box, float size_px, Color c, TextAlign horizontal,
                         TextAlign vertical) {
  const Font& f = font();
  Vec2 total = f.measure(text, size_px);
  float y = box.y;
  if (vertical == TextAlign::center) y += (box.h - total.y) * 0.5f;
  if (vertical == TextAlign::end) y += box.h - total.y;
  float line_h = f.line_height(size_px);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    // Lines are cut here and drawn one by one, as each has its own width to align. Text ending in
    // a line break yields a last empty line, which ends the loop through npos.
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    float w = f.measure(line, size_px).x, x = box.x;
    if (horizontal == TextAlign::center) x += (box.w - w) * 0.5f;
    if (horizontal == TextAlign::end) x += box.w - w;
    draw_text(line, {x, y}, size_px, c);
    y += line_h;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

Vec2 Canvas2D::measure_text(std::string_view text, float size_px) const { return font().measure(text, size_px); }

void Canvas2D::push_clip(const Rect& r) {
  impl_->clips.push_back(r);
  impl_->update_clip(graphics_.screen_height());
}

void Canvas2D::pop_clip() {
  // A pop without a matching push leaves the canvas unclipped.
  if (!impl_->clips.empty()) impl_->clips.pop_back();
  impl_->update_clip(graphics_.screen_height());
}

void Canvas2D::flush() {
  Graphics::Impl& g = graphics_.impl();
  // With nothing recorded no pass is added, so an unused canvas does not alter the frame
  // comparison.
  if (impl_->batch.empty()) return;
  DrawPass& pass = g.add_screen_pass();
  pass.viewport = Clip{0, 0, g.width, g.height};
  pass.projection = pixel_projection(static_cast<float>(g.width), static_cast<float>(g.height));
  std::swap(pass.quads, impl_->batch);  // the pass's old storage becomes the next frame's
  impl_->batch.clear();
}

Canvas2D* gui_canvas() {
  Graphics* g = Graphics::current();
  return g ? &g->canvas() : nullptr;
}

}  // namespace bb

#pragma once
// Immediate 2D drawing in screen pixels, for the GUI phase and the user interface.
//
// Coordinates are pixels from the top-left corner of the screen, y growing downwards. Calls are
// recorded in order and drawn at the end of the frame, batched: sprites, filled rectangles and
// text share one draw call until a different texture or clip rectangle is used, so keep raw
// textures (render textures, images) together where the look allows.
//
// gui_canvas() is the canvas of the thread's graphics context, or null in headless runs: code
// that only draws may skip its work then; layout and measuring go through Font, which works
// without one.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/gfx/font.hpp"
#include "platform/gfx/rect.hpp"
#include "platform/gfx/sprite.hpp"

namespace bb {

class Texture;
class Graphics;

enum class TextAlign { start, center, end };  // left/top, centre, right/bottom

class Canvas2D {
 public:
  explicit Canvas2D(Graphics& graphics);
  ~Canvas2D();
  Canvas2D(const Canvas2D&) = delete;
  Canvas2D& operator=(const Canvas2D&) = delete;

  // The screen size in pixels.
  Vec2 size() const;

  void fill_rect(const Rect& r, Color c);
  // A frame of `thickness` pixels inside r.
  void stroke_rect(const Rect& r, float thickness, Color c);
  // A sprite stretched over r, multiplied by tint.
  void draw_sprite(const Rect& r, const Sprite& s, Color tint = colors::white);
  // Keeps the sprite's fixed edges (Sprite::border, times border_scale) unstretched.
  void draw_nine_slice(const Rect& r, const Sprite& s, Color tint = colors::white, float border_scale = 1.0f);
  // A texture (or the part `uv` of it, 0..1 from the picture's top-left) stretched over r.
  void draw_texture(const Rect& r, Texture& t, Color tint = colors::white,
                    const Rect& uv = Rect{0.0f, 0.0f, 1.0f, 1.0f});
  // A sprite turned by `degrees` clockwise on screen about the centre of r.
  void draw_sprite_rotated(const Rect& r, const Sprite& s, float degrees, Color tint = colors::white);

  // Text in the default font; `top_left` is the top-left of the first line's box.
  void draw_text(std::string_view text, Vec2 top_left, float size_px, Color c);
  // Text placed in a box by the two alignments (each line aligned on its own horizontally).
  void draw_text(std::string_view text, const Rect& box, float size_px, Color c, TextAlign horizontal,
                 TextAlign vertical = TextAlign::center);
  Vec2 measure_text(std::string_view text, float size_px) const;
  const Font& font() const;

  // Drawing is clipped to the intersection of the pushed rectangles until they are popped.
  void push_clip(const Rect& r);
  void pop_clip();

  // Hands everything recorded so far to the frame's screen passes (the graphics context calls
  // this at the end of the frame).
  void flush();

  // Internal: the context this canvas draws through.
  Graphics& graphics() const { return graphics_; }

 private:
  struct Impl;
  Graphics& graphics_;
  std::unique_ptr<Impl> impl_;
};

// The canvas of the thread's graphics context; null when there is none.
Canvas2D* gui_canvas();

}  // namespace bb

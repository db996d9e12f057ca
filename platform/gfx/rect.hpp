#pragma once
// An axis-aligned rectangle: x, y of one corner, then width and height. Which corner and which
// units depend on the user: GUI rectangles are pixels from the screen's top-left corner (y down),
// camera viewports are fractions of the target from its bottom-left corner (y up).

#include "platform/core/math.hpp"

namespace bb {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  Vec2 position() const { return {x, y}; }
  Vec2 size() const { return {w, h}; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  // Half-open: the left and top edges are inside, the right and bottom edges are not.
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  bool operator==(const Rect&) const = default;
};

// Whole pixels of a render target or the screen, counted from its bottom-left corner (y up), as
// camera viewports are.
struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// Intersection of two rectangles; empty (zero size) when they do not overlap.
inline Rect intersect(const Rect& a, const Rect& b) {
  float x0 = a.x > b.x ? a.x : b.x;
  float y0 = a.y > b.y ? a.y : b.y;
  float x1 = a.right() < b.right() ? a.right() : b.right();
  float y1 = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0.0f, 0.0f};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Colours by name, for readability at call sites.
namespace colors {
inline constexpr Color white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color clear{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace colors

}  // namespace bb

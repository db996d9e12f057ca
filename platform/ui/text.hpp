#pragma once
// A text label. `font_size` is in canvas units; lines break only at '\n'. A text wider than its
// box is drawn smaller, down to `shrink_limit` of its size (1, the default: never), so that a long
// line still fits a narrow screen.
//
// A text field's line scrolls: wider than its box, it is drawn from the box's left edge moved
// left by `scroll_x`, and only what lies inside the box shows (the field keeps the caret in view).

#include <string>

#include "platform/ui/graphic.hpp"

namespace bb {

class Text : public Graphic {
  BB_COMPONENT(Text)
 public:
  Text() { pointer_target = false; }  // labels let the pointer through to what they sit on

  std::string text;
  float font_size = 32.0f;
  std::int32_t horizontal_align = 1;  // 0 left, 1 centre, 2 right
  std::int32_t vertical_align = 1;    // 0 top, 1 centre, 2 bottom
  float shrink_limit = 1.0f;          // 0..1
  bool scrolls = false;               // set by the text field that shows its text through this
  float scroll_x = 0.0f;              // canvas units, while it scrolls

  // Whether the text is wider than a box `box_width` pixels wide, at `scale` pixels per unit.
  bool overflows(float box_width, float scale) const;
  // The font size it is drawn at in such a box, in pixels.
  float drawn_size(float box_width, float scale) const;

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  static void describe(Describe<Text>& d);
};

}  // namespace bb

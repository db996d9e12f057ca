#pragma once
// A text label. `font_size` is in canvas units; lines break only at '\n'.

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

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  static void describe(Describe<Text>& d);
};

}  // namespace bb

#pragma once
// An image control: a sprite stretched over the rectangle (or fitted inside it with its aspect
// ratio kept), or a plain rectangle of `color` when it has no sprite. A sprite with fixed edges
// (nine-slice) keeps its corners unstretched unless the aspect is kept or it is turned.
//
// `rotation` turns the picture about the rectangle's centre (degrees counter-clockwise, as the
// game's angles; a quarter turn of a wide rectangle gives a tall picture). The rectangle itself,
// which places the image and catches the pointer, does not turn.

#include <string>
#include <string_view>

#include "platform/ui/graphic.hpp"

namespace bb {

struct Sprite;

class SpriteImage : public Graphic {
  BB_COMPONENT(SpriteImage)
 public:
  std::string sprite;  // sprite name; empty for a plain rectangle
  bool keep_aspect = false;
  float rotation = 0.0f;  // degrees counter-clockwise

  void set_sprite(const Sprite* s);  // null clears it

  // Where a picture of `picture_size` is drawn in `rect`: the whole rect, or the largest centred
  // rectangle of the picture's proportions when keep_aspect is set.
  Rect fitted(const Rect& rect, Vec2 picture_size) const;

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  static void describe(Describe<SpriteImage>& d);
};

}  // namespace bb

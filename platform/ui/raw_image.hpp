#pragma once
// A texture (an image file or a render texture) drawn over the rectangle.

#include <memory>

#include "platform/ui/graphic.hpp"

namespace bb {

class Texture;

class RawImage : public Graphic {
  BB_COMPONENT(RawImage)
 public:
  std::shared_ptr<Texture> texture;  // drawn as a plain rectangle of `color` while empty
  Rect uv{0.0f, 0.0f, 1.0f, 1.0f};   // the part of the texture shown, 0..1 from its top-left

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  static void describe(Describe<RawImage>& d);
};

}  // namespace bb

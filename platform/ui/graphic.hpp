#pragma once
// What UI objects draw: text, images and raw textures. Each draws over its object's UiRect
// rectangle, coloured by `color` and by the look of a control that targets it (Control).
// `pointer_target` makes the graphic catch the pointer for its object and the parents above it.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/gfx/rect.hpp"

namespace bb {

class Canvas2D;

class Graphic : public Component {
 public:
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  bool pointer_target = true;

  // Draws into `rect` (screen pixels) with colour color * tint; `scale` is the canvas's pixels per
  // unit (for sizes given in canvas units).
  virtual void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const = 0;
  // Whether a pointer at `screen` is caught by this graphic drawn in `rect`.
  virtual bool catches_pointer(Vec2 screen, const Rect& rect) const { return pointer_target && rect.contains(screen); }

 protected:
  template <class T>
  static void describe_graphic(Describe<T>& d) {
    d.field("color", static_cast<Color T::*>(&Graphic::color))
        .field("pointer_target", static_cast<bool T::*>(&Graphic::pointer_target));
  }
};

}  // namespace bb

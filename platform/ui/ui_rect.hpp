#pragma once
// The placement of a UI object inside its parent's rectangle.
//
// Canvas units (see Canvas), y down. Anchors are fractions of the parent rectangle from its
// top-left corner: the rectangle's reference box spans anchor_min..anchor_max of the parent, plus
// `size`. The pivot (fractions of the object's own rectangle) sits at the point `pivot` of the
// reference box moved by `offset`. With both anchors equal this is the familiar "a box of `size`
// whose pivot is `offset` away from the anchor point"; with anchors (0,0) and (1,1) and size 0 it
// fills the parent. A FormRect beside it replaces these values while its canvas is in
// that FormRect's form (Canvas).

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/gfx/rect.hpp"

namespace bb {

class Canvas;

class UiRect : public Component {
  BB_COMPONENT(UiRect)
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100.0f, 100.0f};
  Vec2 offset{0.0f, 0.0f};

  // The rectangle in canvas units, relative to the canvas's top-left; the whole canvas for the
  // canvas object itself. Empty when the object is under no canvas.
  Rect rect() const;
  // The same in screen pixels.
  Rect screen_rect() const;
  // The canvas this object is drawn on, or null.
  Canvas* canvas() const;

  static void describe(Describe<UiRect>& d);
};

}  // namespace bb

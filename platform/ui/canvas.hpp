#pragma once
// A screen canvas: the root of a tree of UI objects, scaled to the window.
//
// Its layout is made for `reference_resolution`; on another screen it is scaled by a factor
// between the width ratio and the height ratio (height_weight 0: width only, 1: height only,
// blended in between on a logarithmic scale), so the layout keeps its proportions. One canvas
// unit is scale_factor() pixels; the screen is the drawing context's (bb::screen_size()).
// Canvases draw in order of sort_order (higher on top), after the scene's cameras and the GUI
// phase.
//
// A strip along the bottom of the screen can be reserved (set_reserved_bottom_strip, e.g. where
// an ad banner sits): canvases that keep it free end above it, so nothing they hold is drawn or
// pressed there. Their scale stays that of the whole screen.

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace bb {

class Canvas : public Component {
  BB_COMPONENT(Canvas)
 public:
  Vec2 reference_resolution{1920.0f, 1080.0f};
  float height_weight = 0.5f;
  std::int32_t sort_order = 0;
  bool keep_bottom_strip_free = true;
  // Never larger than the scale at which the whole reference layout fits the screen, so that in
  // portrait and small windows nothing is pushed off screen (the layout shrinks instead).
  bool keep_inside = false;

  // The player's UI scale, applied to every canvas of this thread (clamped to 0.5..2; 1 by
  // default); canvases that keep inside still fit the screen.
  static void set_user_scale(float scale);
  static float user_scale();

  // Pixels per canvas unit on the current screen.
  float scale_factor() const;
  // The canvas's size in canvas units (without the reserved strip when it keeps it free).
  Vec2 size() const;

  void on_enable() override;
  void on_disable() override;
  static void describe(Describe<Canvas>& d);
};

// The reserved strip's height in screen pixels (0: none, the default); per thread.
void set_reserved_bottom_strip(float pixels);
float reserved_bottom_strip();

}  // namespace bb

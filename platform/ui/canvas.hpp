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
// Forms: a canvas with a `portrait_resolution` is in portrait form on a screen taller than wide;
// that is then its reference. Otherwise a canvas with a `short_height` is in short form while it
// is less than that many units high (a phone held sideways). In either, objects with a FormRect
// for that form take its placement instead of their UiRect's own (panels stack instead of
// standing side by side, controls move out of each other's way).
//
// Small screens: the scale never goes below `min_scale` pixels per unit for each screen point
// (drawable pixels per window point on high-density screens), so text stays readable and
// controls large enough for a finger; keep_inside may still go lower to fit the layout.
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
  Vec2 portrait_resolution{0.0f, 0.0f};  // none unless both are set
  float short_height = 0.0f;             // canvas units; 0: never short
  float height_weight = 0.5f;
  float min_scale = 0.0f;  // pixels per unit per screen point; 0: no floor
  std::int32_t sort_order = 0;
  bool keep_bottom_strip_free = true;
  // Never larger than the scale at which the layout's smallest size (min_size, or
  // portrait_min_size in portrait form; the reference where unset) fits the screen, so that in
  // portrait and small windows nothing is pushed off screen (the layout shrinks instead).
  bool keep_inside = false;
  Vec2 min_size{0.0f, 0.0f};           // canvas units
  Vec2 portrait_min_size{0.0f, 0.0f};  // canvas units

  // The player's UI scale, applied to every canvas of this thread (clamped to 0.5..2; 1 by
  // default); canvases that keep inside still fit the screen.
  static void set_user_scale(float scale);
  static float user_scale();

  enum class Form { usual, portrait, short_landscape };
  // The form the canvas is in now, and its name as FormRect gives it ("" for the usual one).
  Form form() const;
  static const char* form_name(Form f);
  bool portrait() const { return form() == Form::portrait; }
  // Pixels per canvas unit on the current screen.
  float scale_factor() const;
  // The canvas's size in canvas units (without the reserved strip when it keeps it free).
  Vec2 size() const;

  void on_enable() override;
  void on_disable() override;
  static void describe(Describe<Canvas>& d);
};

// The reserved strip's height in screen pixels (0: none, the default); per engine.
void set_reserved_bottom_strip(float pixels);
float reserved_bottom_strip();

}  // namespace bb

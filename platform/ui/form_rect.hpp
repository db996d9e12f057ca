#pragma once
// The placement a UI object takes while its canvas is in one of its other forms (Canvas::Form):
// the same five values as its UiRect, which keeps the placement for the canvas's usual form. An
// object may carry one for each form; without one it is placed alike in every form.

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace bb {

class FormRect : public Component {
  BB_COMPONENT(FormRect)
 public:
  std::string form = "portrait";  // "portrait" or "short"
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100.0f, 100.0f};
  Vec2 offset{0.0f, 0.0f};

  static void describe(Describe<FormRect>& d);
};

}  // namespace bb

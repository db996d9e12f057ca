#pragma once
// A busy indicator for screens that wait: a ring of dots with a bright one going round, drawn in
// the object's rectangle. It shows only that work is going on, not how much is done.

#include "platform/ui/graphic.hpp"

namespace bb {

class LoadingIndicator : public Graphic {
  BB_COMPONENT(LoadingIndicator)
 public:
  LoadingIndicator() { pointer_target = false; }

  std::int32_t dots = 8;
  float turns_per_second = 1.0f;

  void draw(Canvas2D& out, const Rect& rect, Color tint, float scale) const override;
  static void describe(Describe<LoadingIndicator>& d);
};

}  // namespace bb

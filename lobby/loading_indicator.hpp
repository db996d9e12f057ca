#pragma once
// A busy indicator for screens that wait: a ring of dots with a bright one going round, drawn in
// the object's rectangle. It shows only that work is going on, not how much is done.

#include "platform/ui/graphic.hpp"

namespace boxbots {

class LoadingIndicator : public bb::Graphic {
  BB_COMPONENT(LoadingIndicator)
 public:
  LoadingIndicator() { pointer_target = false; }

  std::int32_t dots = 8;
  float turns_per_second = 1.0f;

  void draw(bb::Canvas2D& out, const bb::Rect& rect, bb::Color tint, float scale) const override;
  static void describe(bb::Describe<LoadingIndicator>& d);
};

}  // namespace boxbots

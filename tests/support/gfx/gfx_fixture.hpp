#pragma once
// A real GL ES context on SDL's offscreen driver and the graphics context on it, sized small so
// that reading pixels back is cheap.

#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/graphics.hpp"
#include "platform/gfx/image.hpp"
#include "platform/gfx/window.hpp"

namespace bb::test {

// One offscreen window for the whole test program. It is never closed: closing the last GL
// context unloads Mesa's driver with a few of its allocations still live, which the leak checker
// would report against whichever test ran last.
inline Window& shared_offscreen_window(int width, int height) {
  static Window* window = [&] {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.offscreen = true;
    o.hidden = true;
    o.vsync = false;
    o.resizable = false;
    return new Window(o);
  }();
  return *window;
}

class GfxTest : public ::testing::Test {
 protected:
  static constexpr int width = 160;
  static constexpr int height = 120;

  void SetUp() override {
    Window& w = shared_offscreen_window(width, height);
    w.make_current();
    graphics_ = std::make_unique<Graphics>(w.pixel_width(), w.pixel_height());
    graphics_->begin_frame();
  }
  void TearDown() override { graphics_.reset(); }

  // Flushes what was drawn and reads the screen back.
  Image frame() {
    graphics_->end_frame();
    return graphics_->read_screen();
  }

  std::unique_ptr<Graphics> graphics_;
};

// Compares colours to within one step of 8-bit quantisation (plus `slack`).
inline ::testing::AssertionResult near_color(Color actual, Color expected, float slack = 0.02f) {
  Color d = glm::abs(actual - expected);
  if (d.r <= slack && d.g <= slack && d.b <= slack && d.a <= slack) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                       << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                                       << expected.b << ", " << expected.a << ")";
}

// Number of pixels in the rectangle [x0, x1) x [y0, y1) that differ from `background`.
inline int changed_pixels(const Image& img, int x0, int y0, int x1, int y1, Color background) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!near_color(img.pixel(x, y), background, 0.05f)) ++n;
  return n;
}

}  // namespace bb::test

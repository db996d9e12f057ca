#include "platform/gfx/canvas.hpp"

#include <gtest/gtest.h>

#include "platform/gfx/texture.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"

namespace bb::test {
namespace {

const Color black{0, 0, 0, 1};
const Color red{1, 0, 0, 1};
const Color green{0, 1, 0, 1};
const Color blue{0, 0, 1, 1};

using CanvasTest = GfxTest;

TEST_F(CanvasTest, FilledRectanglesLandWherePlacedFromTheTopLeft) {
  Canvas2D& c = graphics_->canvas();
  c.fill_rect({10, 20, 30, 15}, red);
  Image img = frame();
  EXPECT_TRUE(near_color(img.pixel(10, 20), red));    // top-left corner is inside
  EXPECT_TRUE(near_color(img.pixel(39, 34), red));    // last pixel inside
  EXPECT_TRUE(near_color(img.pixel(40, 34), black));  // right edge is outside
  EXPECT_TRUE(near_color(img.pixel(39, 35), black));  // bottom edge is outside
  EXPECT_TRUE(near_color(img.pixel(9, 20), black));
}

TEST_F(CanvasTest, LaterDrawsCoverEarlierOnesAndAlphaBlends) {
  Canvas2D& c = graphics_->canvas();
  c.fill_rect({0, 0, 40, 40}, red);
  c.fill_rect({20, 0, 40, 40}, Color(0, 0, 1, 0.5f));
  Image img = frame();
  EXPECT_TRUE(near_color(img.pixel(10, 10), red));
  // Half blue over red keeps half of each: 0.5 x (0,0,1) + 0.5 x (1,0,0).
  EXPECT_TRUE(near_color(img.pixel(30, 10), Color(0.5f, 0, 0.5f, 1)));
  // Column 50 is past the red square, so the blue mixes with the black background. The screen's
  // alpha still ends at 1.
  EXPECT_TRUE(near_color(img.pixel(50, 10), Color(0, 0, 0.5f, 1)));
}

TEST_F(CanvasTest, ClipRectanglesNestAndPopping) {
  Canvas2D& c = graphics_->canvas();
  c.push_clip({0, 0, 50, 50});
  // A pushed clip narrows the current one instead of replacing it: 25..125 cut by 0..50 leaves
  // 25..50 on both axes.
  c.push_clip({25, 25, 100, 100});
  c.fill_rect({0, 0, width, height}, green);  // only 25..50 survives both clips
  // Popping brings back the outer 0..50 clip, not an unclipped canvas. Pushes and pops must pair
  // up for the last rectangle to be drawn.
  c.pop_clip();
  c.fill_rect({0, 60, 10, 10}, blue);  // outside the remaining clip: dropped
  c.fill_rect({0, 0, 10, 10}, blue);   // inside it
  c.pop_clip();
  c.fill_rect({100, 100, 10, 10}, red);  // no clip left
  Image img = frame();
  EXPECT_TRUE(near_color(img.pixel(30, 30), green));
  EXPECT_TRUE(near_color(img.pixel(49, 49), green));
  EXPECT_TRUE(near_color(img.pixel(50, 49), black));
  EXPECT_TRUE(near_color(img.pixel(20, 30), black));
  EXPECT_TRUE(near_color(img.pixel(5, 65), black));
  EXPECT_TRUE(near_color(img.pixel(5, 5), blue));
  EXPECT_TRUE(near_color(img.pixel(105, 105), red));
}

TEST_F(CanvasTest, TexturesKeepTheirOrientationAndUvPart) {
  // A 2x2 picture: red, green on the top row; blue, white below.
  Image pic(2, 2);
  pic.set_pixel(0, 0, red);
  pic.set_pixel(1, 0, green);
  pic.set_pixel(0, 1, blue);
  pic.set_pixel(1, 1, Color(1, 1, 1, 1));
  ImageTexture tex(pic, false);
  Canvas2D& c = graphics_->canvas();
  // Each source pixel fills a 20 x 20 block, and the samples below lie well away from the seams
  // between blocks.
  c.draw_texture({0, 0, 40, 40}, tex);
  // The last rectangle picks part of the texture in fractions counted from the top-left, so (0.5,
  // 0.5) starts the lower right quarter.
  c.draw_texture({60, 0, 20, 20}, tex, colors::white, Rect{0.5f, 0.5f, 0.5f, 0.5f});  // the white quarter
  Image img = frame();
  EXPECT_TRUE(near_color(img.pixel(5, 5), red));
  EXPECT_TRUE(near_color(img.pixel(35, 5), green));
  EXPECT_TRUE(near_color(img.pixel(5, 35), blue));
  EXPECT_TRUE(near_color(img.pixel(70, 10), Color(1, 1, 1, 1)));
}

TEST_F(CanvasTest, SpritesAndTextShareOneDrawCall) {
  Canvas2D& c = graphics_->canvas();
  c.fill_rect({0, 0, 10, 10}, red);
  c.draw_sprite({10, 0, 20, 20}, *find_sprite("block/core"));
  c.draw_text("Score 12", {0, 40}, 16, colors::white);
  c.draw_nine_slice({0, 60, 100, 40}, *find_sprite("ui/panel"), blue);
  frame();
  // One call for four kinds of drawing means none of them may force a change of texture or state
  // between them. The count is read after frame(), when the queued drawing has been flushed.
  EXPECT_EQ(graphics_->stats().draw_calls, 1);
}

TEST_F(CanvasTest, NineSliceKeepsCornersAndFillsTheMiddle) {
  const Sprite& panel = *find_sprite("ui/panel");
  Canvas2D& c = graphics_->canvas();
  c.draw_nine_slice({10, 10, 140, 60}, panel, green);
  Image img = frame();
  EXPECT_TRUE(near_color(img.pixel(80, 40), green));        // middle stretched
  EXPECT_TRUE(near_color(img.pixel(14, 40), green));        // left edge, mid height
  EXPECT_TRUE(near_color(img.pixel(10, 10), black, 0.1f));  // rounded corner stays round
}

TEST_F(CanvasTest, TextDrawsInsideItsMeasuredBox) {
  Canvas2D& c = graphics_->canvas();
  const float size = 20.0f;
  Vec2 box = c.measure_text("Boxbots", size);
  c.draw_text("Boxbots", {10, 30}, size, colors::white);
  Image img = frame();
  // The box is widened by two pixels to the right and one below, so glyph edges that spill
  // slightly over the measured size still count as inside.
  int x1 = 10 + static_cast<int>(box.x) + 2, y1 = 30 + static_cast<int>(box.y) + 1;
  int inside = changed_pixels(img, 10, 30, x1, y1, black);
  int total = changed_pixels(img, 0, 0, width, height, black);
  EXPECT_GT(inside, 60);  // a real font at 20 px leaves many lit pixels
  // Equal counts mean that no pixel changed anywhere outside the box.
  EXPECT_EQ(inside, total);
}

TEST_F(CanvasTest, AlignedTextIsCentredInItsBox) {
  Canvas2D& c = graphics_->canvas();
  c.draw_text("OK", Rect{0, 0, width, height}, 24, colors::white, TextAlign::center, TextAlign::center);
  Image img = frame();
  int left = changed_pixels(img, 0, 0, width / 2, height, black);
  int right = changed_pixels(img, width / 2, 0, width, height, black);
  int top = changed_pixels(img, 0, 0, width, height / 2, black);
  int bottom = changed_pixels(img, 0, height / 2, width, height, black);
  // Without this a blank screen would pass, since the comparisons below would then be 0 against 0.
  ASSERT_GT(left + right, 50);
  // The letters differ in shape, so the halves need not match exactly: with 200 changed pixels,
  // left and right may differ by 50.
  EXPECT_NEAR(left, right, (left + right) / 4);
  EXPECT_NEAR(top, bottom, (top + bottom) / 3);
}

// Uses no fixture, so no graphics context exists. Code that draws in the GUI phase must therefore
// check for null.
TEST(CanvasHeadless, NoCanvasWithoutAGraphicsContext) { EXPECT_EQ(gui_canvas(), nullptr); }

}  // namespace
}  // namespace bb::test

// Layout: rectangles from anchors, pivot, size and offset; canvases scaled to the screen, their
// portrait form, the smallest scale and the smallest layout; images that keep their aspect; text
// that shrinks to fit.

#include "platform/gfx/font.hpp"
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

// Writes small scenes as JSON, boots them through the UI fixture and compares the rectangles and
// scales the controls report with worked values. Placement rows pass through entry() into objects
// under the root named Canvas, and control<T>() finds them again by path. The canvas tests boot
// once, then change the screen size and the canvas's fields row by row and read the results with
// no frame() call between. The last two tests need no scene and ask a component directly for its
// fitted size.
struct Placement {
  const char* what;
  Vec2 anchor_min, anchor_max, pivot, size, offset;
  Rect expected;  // on a 1920 x 1080 canvas
};

// The name is pasted in unescaped, so it must hold no quotes. `children` is a comma-separated list
// of JSON objects; when it is empty the key is left out altogether.
std::string entry(const std::string& name, const Placement& p, const std::string& children = "") {
  const auto v = [](Vec2 x) { return "[" + std::to_string(x.x) + ", " + std::to_string(x.y) + "]"; };
  return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchor_min": )" + v(p.anchor_min) +
         R"(, "anchor_max": )" + v(p.anchor_max) + R"(, "pivot": )" + v(p.pivot) + R"(, "size": )" + v(p.size) +
         R"(, "offset": )" + v(p.offset) + "}]" + (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

class Layout : public UiWorld {};

TEST_F(Layout, RectanglesFromAnchorsPivotSizeAndOffset) {
  // An edge lies at anchor x parent + offset - pivot x size: the centred box starts at 960 - 100 =
  // 860 and 540 - 50 = 490. Between separated anchors `size` is added to the span, so -40 gives
  // 1920 - 40 = 1880 wide, and the middle pivot splits the margin into 20 a side. y grows
  // downwards.
  const Placement cases[] = {
      {"centred box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {860, 490, 200, 100}},
      {"top-left corner", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {10, 20, 200, 100}},
      {"bottom-right corner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {1810, 1020, 100, 50}},
      {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {20, 20, 1880, 1040}},
      {"strip along the top", {0, 0}, {1, 0}, {0.5f, 0}, {0, 80}, {0, 0}, {0, 0, 1920, 80}},
      {"banner at the bottom", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {320, 50}, {0, 0}, {800, 1030, 320, 50}},
  };
  std::string children;
  // The comma goes before every entry but the first, since JSON allows none at the end.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    children += (i ? "," : "") + entry("c" + std::to_string(i), cases[i]);
  // A child at its parent's bottom-right corner, inside the top-left box.
  children += "," + entry("parent", cases[1], entry("child", {"", {1, 1}, {1, 1}, {0, 0}, {30, 30}, {0, 0}, {}}));
  boot(children);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(control<UiRect>("Canvas/c" + std::to_string(i)).rect(), cases[i].expected) << cases[i].what;
  // The parent covers 10..210 by 20..120, so the child starts exactly where it ends. rect() is
  // therefore in canvas units, not relative to the parent, and a child may lie wholly outside its
  // parent.
  EXPECT_EQ(control<UiRect>("Canvas/parent/child").rect(), (Rect{210, 120, 30, 30}));
}

TEST_F(Layout, CanvasScalesBetweenWidthAndHeight) {
  boot(entry("box", {"", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {}}));
  auto& canvas = control<Canvas>("Canvas");
  struct Case {
    Vec2 screen;
    float height_weight;
    float scale;
  };
  // Weight 0 takes the width ratio and 1 the height ratio; between them the mix is geometric. A
  // 1080 x 1080 screen has ratios 0.5625 and 1, and half way gives sqrt(0.5625) = 0.75, where a
  // plain mean would give 0.78.
  const Case cases[] = {
      {{1920, 1080}, 0.5f, 1.0f},    {{960, 540}, 0.5f, 0.5f},   {{3840, 2160}, 0.0f, 2.0f},
      {{1080, 1080}, 0.0f, 0.5625f}, {{1080, 1080}, 1.0f, 1.0f}, {{1080, 1080}, 0.5f, 0.75f},
  };
  for (const auto& c : cases) {
    set_headless_screen_size(c.screen);
    canvas.height_weight = c.height_weight;
    EXPECT_NEAR(canvas.scale_factor(), c.scale, 1e-5)
        << c.screen.x << "x" << c.screen.y << " weight " << c.height_weight;
    // The centred box stays centred and scales with the canvas.
    const Rect r = control<UiRect>("Canvas/box").screen_rect();
    EXPECT_NEAR(r.center().x, c.screen.x / 2, 1e-3);
    EXPECT_NEAR(r.w, 200 * c.scale, 1e-3);
  }
}

TEST_F(Layout, OtherFormsTakeTheirReferenceAndPlacement) {
  // A bar along the top; in portrait a box at the bottom, on a short screen a box on the left.
  boot(R"({"name": "bar", "components": [
           {"type": "UiRect", "anchor_min": [0, 0], "anchor_max": [1, 0], "pivot": [0, 0], "size": [0, 100]},
           {"type": "FormRect", "anchor_min": [0, 1], "anchor_max": [1, 1], "pivot": [0, 1], "size": [-40, 200],
            "offset": [20, -10]},
           {"type": "FormRect", "form": "short", "anchor_min": [0, 0], "anchor_max": [0, 1], "pivot": [0, 0],
            "size": [100, 0]}]},
         {"name": "plain", "components": [{"type": "UiRect", "size": [100, 100]}]})");
  auto& canvas = control<Canvas>("Canvas");
  struct Case {
    const char* what;
    // Zero means the canvas has no portrait form, and a tall screen is then laid out in the usual
    // one.
    Vec2 portrait_resolution;
    // A landscape canvas lower than this many units takes the short form: 882 is below 900. Zero
    // turns the form off.
    float short_height;
    Vec2 screen;
    Canvas::Form form;
    float scale;
    Rect bar;  // canvas units
  };
  using F = Canvas::Form;
  // The geometric mean of the width ratio 0.833 and the height ratio 0.556, as an even
  // height_weight gives.
  const float short_scale = std::sqrt(1600.0f / 1920.0f * 600.0f / 1080.0f);
  // In portrait the bar is 1080 - 40 = 1040 wide and starts at 1920 - 10 - 200 = 1710; on the
  // half-size screen only the scale changes, not these units. Without a portrait reference the
  // ratios 0.5625 and 1.778 multiply to 1, so the scale is 1 and the usual bar is 1080 wide.
  const Case cases[] = {
      {"landscape screen", {1080, 1920}, 900, {1920, 1080}, F::usual, 1.0f, {0, 0, 1920, 100}},
      {"portrait screen", {1080, 1920}, 900, {1080, 1920}, F::portrait, 1.0f, {20, 1710, 1040, 200}},
      {"smaller portrait screen", {1080, 1920}, 900, {540, 960}, F::portrait, 0.5f, {20, 1710, 1040, 200}},
      {"no portrait reference", {0, 0}, 0, {1080, 1920}, F::usual, 1.0f, {0, 0, 1080, 100}},
      // 1600 x 600 scales by about 0.68: 882 units high.
      {"short screen", {1080, 1920}, 900, {1600, 600}, F::short_landscape, short_scale, {0, 0, 100, 600 / short_scale}},
      {"short, but no short form", {1080, 1920}, 0, {1600, 600}, F::usual, short_scale, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    canvas.portrait_resolution = c.portrait_resolution;
    canvas.short_height = c.short_height;
    set_headless_screen_size(c.screen);
    EXPECT_EQ(canvas.form(), c.form);
    EXPECT_NEAR(canvas.scale_factor(), c.scale, 1e-4);
    // A row with an empty bar checks only the form and the scale.
    if (c.bar.w > 0) {
      const Rect r = control<UiRect>("Canvas/bar").rect();
      EXPECT_NEAR(r.x, c.bar.x, 0.01f);
      EXPECT_NEAR(r.y, c.bar.y, 0.01f);
      EXPECT_NEAR(r.w, c.bar.w, 0.01f);
      EXPECT_NEAR(r.h, c.bar.h, 0.01f);
    }
    // Without a placement of its own for a form an object stays where its UiRect puts it.
    EXPECT_NEAR(control<UiRect>("Canvas/plain").rect().center().x, canvas.size().x / 2, 1e-3);
  }
}

TEST_F(Layout, SmallScreensKeepTheSmallestScaleAndTheSmallestLayoutStillFits) {
  boot(entry("box", {"", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {}}));
  auto& canvas = control<Canvas>("Canvas");
  struct Case {
    const char* what;
    Vec2 screen;
    // The floor is min_scale x pixels_per_point: 0.5 x 2 lifts the 0.667 of a 1280 x 720 screen to
    // 1. The user's scale multiplies what comes out of that: 0.5 x 1.5 = 0.75.
    float min_scale, pixels_per_point, user_scale;
    // Caps the scale, even below the floor, so that the layout still fits the screen: a 640 x 360
    // screen falls back from 0.5 to a third.
    bool keep_inside;
    // The layout that has to fit; left empty it is the whole reference. 1280 x 600 on a 1280 x 720
    // screen allows min(1, 1.2) = 1, so 0.667 x 2 is cut to 1 while 0.667 x 1.4 = 0.933 passes.
    Vec2 min_size;
    float scale;
  };
  // The reference is 1920 x 1080; a 640 x 360 screen scales it by a third.
  const Case cases[] = {
      {"no floor", {640, 360}, 0.0f, 1.0f, 1.0f, false, {}, 1.0f / 3.0f},
      {"the floor holds", {640, 360}, 0.5f, 1.0f, 1.0f, false, {}, 0.5f},
      {"above the floor", {1920, 1080}, 0.5f, 1.0f, 1.0f, false, {}, 1.0f},
      {"a dense screen raises the floor", {1280, 720}, 0.5f, 2.0f, 1.0f, false, {}, 1.0f},
      {"the player's scale on top", {640, 360}, 0.5f, 1.0f, 1.5f, false, {}, 0.75f},
      {"keeping inside the whole reference", {640, 360}, 0.5f, 1.0f, 1.0f, true, {}, 1.0f / 3.0f},
      {"keeping inside a smaller layout", {640, 360}, 0.5f, 1.0f, 1.0f, true, {1280, 600}, 0.5f},
      {"the smaller layout limits the player's scale", {1280, 720}, 0.0f, 1.0f, 2.0f, true, {1280, 600}, 1.0f},
      {"and leaves it room below that", {1280, 720}, 0.0f, 1.0f, 1.4f, true, {1280, 600}, 1.4f * 2.0f / 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_headless_screen_size(c.screen);
    set_screen_pixels_per_point(c.pixels_per_point);
    Canvas::set_user_scale(c.user_scale);
    canvas.min_scale = c.min_scale;
    canvas.keep_inside = c.keep_inside;
    canvas.min_size = c.min_size;
    EXPECT_NEAR(canvas.scale_factor(), c.scale, 1e-4);
  }
  // Neither setting belongs to this canvas, so both would outlast the test and scale the canvases
  // of later ones. A failed EXPECT does not return, so these lines are still reached.
  set_screen_pixels_per_point(1.0f);
  Canvas::set_user_scale(1.0f);
}

TEST_F(Layout, PointerRoutingUsesTheScaledRectangles) {
  boot(box("Play", 100, 100, 200, 100,
           R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "clicked"})"));
  set_headless_screen_size({960, 540});  // half the reference: the button is at 50..150
  // The input keeps a screen size of its own, which must match the one the canvas scales by.
  input_.set_screen_size({960, 540}, {960, 540});
  // Inside the button's unscaled rectangle but right of and below the scaled one; the next click
  // is the other way round, above y 100. Together they tell pixels from canvas units.
  click(200, 120);
  EXPECT_TRUE(calls().empty());
  click(140, 90);
  EXPECT_EQ(calls().size(), 1u);
}

TEST(SpriteImageFit, KeepingTheAspectLetterboxesInsideTheRectangle) {
  struct Case {
    bool preserve;
    Vec2 picture;
    Rect expected;
  };
  const Rect square{0, 0, 100, 100};
  // The smaller of the two ratios wins: 200 x 100 in the square scales by 0.5 to 100 x 50, leaving
  // 25 above and below. A 30 x 30 picture is enlarged to fill it.
  const Case cases[] = {
      {false, {200, 100}, square},
      {true, {200, 100}, {0, 25, 100, 50}},
      {true, {50, 100}, {25, 0, 50, 100}},
      {true, {30, 30}, square},
      {true, {0, 0}, square},  // no picture size: nothing to keep
  };
  SpriteImage image;
  for (const auto& c : cases) {
    image.keep_aspect = c.preserve;
    EXPECT_EQ(image.fitted(square, c.picture), c.expected) << c.picture.x << "x" << c.picture.y;
  }
}

TEST(TextShrink, ALongTextIsDrawnSmallerDownToItsLimit) {
  Text t;
  t.text = "Move or you will be returned to the lobby in 10 s";
  t.font_size = 20.0f;
  // Measured, so the boxes below are fractions of the real width whatever the font's glyphs are.
  const float width = Font::default_font().measure(t.text, 20.0f).x;
  struct Case {
    // `limit` is the smallest share of font_size the text may shrink to; 1 forbids shrinking.
    float limit, box;
    float drawn;
  };
  // A box of 0.9 x the width needs 20 x 0.9 = 18. Half the width would need 10, but the limit
  // stops it at 20 x 0.8 = 16. A box with room to spare does not enlarge the text.
  for (const Case& c : {Case{1.0f, width / 2, 20.0f}, Case{0.8f, width * 2, 20.0f}, Case{0.8f, width * 0.9f, 18.0f},
                        Case{0.8f, width / 2, 16.0f}}) {
    SCOPED_TRACE(c.limit);
    t.shrink_limit = c.limit;
    EXPECT_NEAR(t.drawn_size(c.box, 1.0f), c.drawn, 0.01f);
  }
}

}  // namespace
}  // namespace bb::test

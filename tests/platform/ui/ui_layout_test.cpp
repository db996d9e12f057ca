// Layout: rectangles from anchors, pivot, size and offset; canvases scaled to the screen; images
// that keep their aspect.

#include "tests/platform/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

// One row of the layout table. Anchors are fractions of the parent with y pointing down, and
// `size` is added to the span between them. For the bottom-right case the anchor point is 1920,
// 1080; the offset moves it to 1910, 1070, and pivot 1, 1 takes off the full 100 x 50, giving
// 1810, 1020.
struct Placement {
  const char* what;
  Vec2 anchor_min, anchor_max, pivot, size, offset;
  Rect expected;  // on a 1920 x 1080 canvas
};

// Writes only the five layout values to the scene; `what` and `expected` stay in the test, so
// callers that need just the object may leave them empty.
std::string entry(const std::string& name, const Placement& p, const std::string& children = "") {
  const auto v = [](Vec2 x) { return "[" + std::to_string(x.x) + ", " + std::to_string(x.y) + "]"; };
  return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchor_min": )" + v(p.anchor_min) +
         R"(, "anchor_max": )" + v(p.anchor_max) + R"(, "pivot": )" + v(p.pivot) + R"(, "size": )" + v(p.size) +
         R"(, "offset": )" + v(p.offset) + "}]" + (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

class Layout : public UiWorld {};

TEST_F(Layout, RectanglesFromAnchorsPivotSizeAndOffset) {
  // A negative size on stretched anchors acts as a margin: 1920 - 40 = 1880 wide, centred by the
  // pivot, leaves 20 on either side.
  const Placement cases[] = {
      {"centred box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {860, 490, 200, 100}},
      {"top-left corner", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {10, 20, 200, 100}},
      {"bottom-right corner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {1810, 1020, 100, 50}},
      {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {20, 20, 1880, 1040}},
      {"strip along the top", {0, 0}, {1, 0}, {0.5f, 0}, {0, 80}, {0, 0}, {0, 0, 1920, 80}},
      {"banner at the bottom", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {320, 50}, {0, 0}, {800, 1030, 320, 50}},
  };
  std::string children;
  // The names c0, c1 and so on follow the table's order, and the checking loop builds the same
  // names to find each box again.
  for (std::size_t i = 0; i < std::size(cases); ++i) children += (i ? "," : "") + entry("c" + std::to_string(i), cases[i]);
  // A child at its parent's bottom-right corner, inside the top-left box.
  children += "," + entry("parent", cases[1], entry("child", {"", {1, 1}, {1, 1}, {0, 0}, {30, 30}, {0, 0}, {}}));
  boot(children);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(control<UiRect>("Canvas/c" + std::to_string(i)).rect(), cases[i].expected) << cases[i].what;
  // The parent's corner is at 10 + 200 = 210 and 20 + 100 = 120, and pivot 0, 0 puts the child's
  // top-left exactly there.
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
  // Weight 0 follows the width ratio and weight 1 the height ratio. In between they blend
  // geometrically: at 1080 x 1080 the ratios are 0.5625 and 1, and weight 0.5 gives sqrt(0.5625) =
  // 0.75, where a plain average would give 0.78125.
  const Case cases[] = {
      {{1920, 1080}, 0.5f, 1.0f},  {{960, 540}, 0.5f, 0.5f},   {{3840, 2160}, 0.0f, 2.0f},
      {{1080, 1080}, 0.0f, 0.5625f}, {{1080, 1080}, 1.0f, 1.0f}, {{1080, 1080}, 0.5f, 0.75f},
  };
  // No frame runs between the changes and the checks, so scale and rectangle must reflect the
  // current screen and weight when asked.
  for (const auto& c : cases) {
    set_headless_screen_size(c.screen);
    canvas.height_weight = c.height_weight;
    EXPECT_NEAR(canvas.scale_factor(), c.scale, 1e-5) << c.screen.x << "x" << c.screen.y << " weight " << c.height_weight;
    // The centred box stays centred and scales with the canvas.
    const Rect r = control<UiRect>("Canvas/box").screen_rect();
    EXPECT_NEAR(r.center().x, c.screen.x / 2, 1e-3);
    EXPECT_NEAR(r.w, 200 * c.scale, 1e-3);
  }
}

TEST_F(Layout, PointerRoutingUsesTheScaledRectangles) {
  boot(box("Play", 100, 100, 200, 100,
           R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "clicked"})"));
  set_headless_screen_size({960, 540});  // half the reference: the button is at 50..150
  input_.set_screen_size({960, 540}, {960, 540});
  // Inside the button's unscaled rectangle (100..300 by 100..200) but outside the scaled one, so a
  // hit here would mean the scale was ignored.
  click(200, 120);
  EXPECT_TRUE(calls().empty());
  // The reverse: inside the scaled rectangle, yet above the unscaled one, which starts at y 100.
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
  // The smaller of the two side ratios wins: 200 x 100 in the square scales by 0.5 to 100 x 50,
  // and the 50 left over is split into 25 above and below. A small picture is enlarged too, so 30
  // x 30 fills the square.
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

}  // namespace
}  // namespace bb::test

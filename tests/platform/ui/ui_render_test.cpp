// What the UI draws, read back from a real GL ES context on the offscreen driver: control looks,
// draw order, images that keep their aspect, turned images, text, the caret, a long text scrolling inside its
// field, the open dropdown list and raw textures.

#include "platform/gfx/canvas.hpp"
#include "platform/gfx/texture.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

// Draws small scenes into a 160 x 120 offscreen window and checks single pixels, or counts of
// bright ones, in the picture read back. The fixture makes the Graphics before a test boots its
// scene, and render() runs one engine frame inside a graphics frame. A test boots first, then
// sends input or changes a control, and renders again to see the effect. Picture and UI
// coordinates both start at the top left, so positions in a scene can be compared directly with
// pixels.
constexpr int W = 160, H = 120;

class UiRender : public UiWorld {
 protected:
  void SetUp() override {
    Window& w = shared_offscreen_window(W, H);
    graphics_ = std::make_unique<Graphics>(w.pixel_width(), w.pixel_height());
  }
  // The engine goes first, so that its objects can let go of their textures while Graphics still
  // exists. Left to the destructors the order would be the reverse: this class's members are
  // destroyed before those of its base.
  void TearDown() override {
    engine_.reset();
    graphics_.reset();
  }
  // A canvas laid out at the screen's own size, so units are pixels.
  void boot_screen(const std::string& children, const std::string& more_roots = "") {
    // Only the canvas named Canvas gets the window's size as its reference; one added through
    // more_roots has to state its own.
    boot_canvas(children, more_roots);
    // Without this the pointer positions would not match the pixels the tests click on.
    input_.set_screen_size({W, H}, {W, H});
  }
  void boot_canvas(const std::string& children, const std::string& more_roots) {
    UiWorld::boot(children, more_roots);
    control<Canvas>("Canvas").reference_resolution = {W, H};
  }
  // Each call advances the engine by a frame, so input queued by mouse() takes effect in the
  // picture returned.
  Image render() {
    graphics_->begin_frame();
    frame();
    graphics_->end_frame();
    return graphics_->read_screen();
  }
  std::unique_ptr<Graphics> graphics_;
};

const Color red{1, 0, 0, 1};

TEST_F(UiRender, ButtonLooksTintItsImage) {
  boot_screen(box("Play", 20, 20, 60, 40, R"({"type": "SpriteImage", "color": [1, 0, 0]}, {"type": "Button"})"));
  Image img = render();
  EXPECT_TRUE(near_color(img.pixel(50, 40), red));
  EXPECT_TRUE(near_color(img.pixel(100, 40), colors::black));
  // Only queued here; the frame inside render() delivers it.
  mouse(SDL_MOUSEMOTION, 50, 40);
  img = render();
  // The look's colour multiplies the image's own: 1 x 0.9 under the pointer, 1 x 0.7 when pressed,
  // with green and blue staying 0.
  EXPECT_TRUE(near_color(img.pixel(50, 40), Color(0.9f, 0, 0, 1)));
  mouse(SDL_MOUSEBUTTONDOWN, 50, 40);
  img = render();
  EXPECT_TRUE(near_color(img.pixel(50, 40), Color(0.7f, 0, 0, 1)));
}

TEST_F(UiRender, LaterObjectsAndHigherCanvasesDrawOnTop) {
  boot_screen(
      box("A", 10, 10, 60, 60, R"({"type": "SpriteImage", "color": [1, 0, 0]})") + "," +
          box("B", 40, 40, 60, 60, R"({"type": "SpriteImage", "color": [0, 1, 0]})"),
      R"({"name": "Top", "components": [{"type": "Canvas", "sort_order": 1, "reference_resolution": [160, 120]}],
                  "children": [)" +
          box("C", 90, 90, 60, 20, R"({"type": "SpriteImage", "color": [0, 0, 1]})") + "]}");
  const Image img = render();
  EXPECT_TRUE(near_color(img.pixel(20, 20), red));
  // In both A (10..70) and B (40..100): the later sibling covers the earlier one.
  EXPECT_TRUE(near_color(img.pixel(50, 50), Color(0, 1, 0, 1)));
  // In both B (40..100) and C (from 90 on): the canvas with the higher sort_order covers the
  // other.
  EXPECT_TRUE(near_color(img.pixel(95, 95), Color(0, 0, 1, 1)));
}

TEST_F(UiRender, AnImageKeepsItsAspectWhenAsked) {
  // The sprite is square, so the 100 x 40 box shows it from x 50 to 90. The points at 30 and 110
  // are inside the box but outside the picture.
  boot_screen(box("Wide", 20, 40, 100, 40, R"({"type": "SpriteImage", "sprite": "ui/white", "keep_aspect": true})"));
  const Image img = render();
  EXPECT_TRUE(near_color(img.pixel(70, 60), colors::white));  // the centred 40 x 40 square
  EXPECT_TRUE(near_color(img.pixel(30, 60), colors::black));  // bars left and right
  EXPECT_TRUE(near_color(img.pixel(110, 60), colors::black));
}

// Counts pixels with more than half red, which suits white on black; pure green or blue does not
// count. The right and bottom edges are exclusive, and the area must lie within the picture.
int lit_pixels(const Image& img, Rect area) {
  int n = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
      if (img.pixel(x, y).r > 0.5f) ++n;
  return n;
}

TEST_F(UiRender, ATurnedImageIsDrawnTurnedAboutItsCentre) {
  // A wide white bar in an 80 x 20 rectangle centred on (80, 60); turned a quarter, it stands
  // upright through the same centre.
  struct Case {
    float rotation;
    bool upright;
  };
  boot_screen(box("Bar", 40, 50, 80, 20, R"({"type": "SpriteImage", "sprite": "ui/white"})"));
  // Lying, the bar covers 40..120 by 50..70; upright, 70..90 by 20..100. Each of the four outer
  // points is in just one of the two. A quarter turn either way gives the same picture, as does a
  // half turn and none.
  for (const Case& c : {Case{0.0f, false}, Case{90.0f, true}, Case{-90.0f, true}, Case{180.0f, false}}) {
    SCOPED_TRACE(c.rotation);
    control<SpriteImage>("Canvas/Bar").rotation = c.rotation;
    const Image img = render();
    EXPECT_TRUE(near_color(img.pixel(80, 60), colors::white));
    EXPECT_EQ(near_color(img.pixel(80, 30), colors::white), c.upright) << "above the centre";
    EXPECT_EQ(near_color(img.pixel(80, 90), colors::white), c.upright) << "below it";
    EXPECT_EQ(near_color(img.pixel(45, 60), colors::white), !c.upright) << "left of it";
    EXPECT_EQ(near_color(img.pixel(115, 60), colors::white), !c.upright) << "right of it";
  }
}

TEST_F(UiRender, TextIsDrawnInsideItsBox) {
  boot_screen(box("Score", 10, 10, 100, 30, R"({"type": "Text", "text": "135/240", "font_size": 20})"));
  const Image img = render();
  // A low bound rather than an exact count, which would depend on the font's glyphs.
  EXPECT_GT(lit_pixels(img, {10, 10, 100, 30}), 40);
  EXPECT_EQ(lit_pixels(img, {0, 50, 160, 70}), 0);
}

TEST_F(UiRender, TheFocusedFieldShowsItsCaret) {
  boot_screen(box("Name", 10, 10, 140, 30, R"({"type": "SpriteImage", "color": [0, 0, 0, 0]},
                  {"type": "TextInput", "text_component": "Canvas/Name/Shown"})",
                  box("Shown", 0, 0, 140, 30, R"({"type": "Text", "horizontal_align": 0, "font_size": 20})")));
  // The image is fully transparent and the text empty, so nothing is lit before the click and what
  // lights up afterwards is the caret.
  const Image before = render();
  EXPECT_EQ(lit_pixels(before, {10, 10, 140, 30}), 0);
  click(100, 25);  // empty text: the caret goes to the left edge
  const Image img = render();
  // A strip 4 pixels wide at the field's left edge; the next check shows that nothing reaches x 20
  // or beyond.
  EXPECT_GT(lit_pixels(img, {10, 10, 4, 30}), 5);
  EXPECT_EQ(lit_pixels(img, {20, 10, 130, 30}), 0);
}

TEST_F(UiRender, ALongTextScrollsInsideItsFieldWithTheCaretInView) {
  boot_screen(box("Code", 20, 10, 100, 30, R"({"type": "SpriteImage", "color": [0, 0, 0, 0]},
                  {"type": "TextInput", "text_component": "Canvas/Code/Shown"})",
                  box("Shown", 0, 0, 100, 30, R"({"type": "Text", "horizontal_align": 1, "font_size": 20})")));
  TextInput& field = control<TextInput>("Canvas/Code");
  // Far wider than the 100-pixel field at this font size, so the text has to scroll and be cut off
  // at the edges.
  field.set_text("BB1-QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo");
  const Rect inside{20, 10, 100, 30};
  // The field spans x 20 to 120; the strips stop 2 pixels short of it on both sides, so a softened
  // edge does not count. They run the full height of the screen.
  const auto outside = [](const Image& img) {
    return lit_pixels(img, {0, 0, 18, H}) + lit_pixels(img, {122, 0, W - 122.0f, H});
  };
  Image img = render();
  EXPECT_GT(lit_pixels(img, inside), 40) << "the start of the code shows";
  EXPECT_EQ(outside(img), 0) << "nothing is drawn past the field";
  struct Case {
    Key key;
    const char* what;
  };
  // Gives the field the focus before the keys are applied.
  click(60, 25);
  // The second trip to the end starts from a text scrolled back to its start, so the scroll has to
  // follow the caret in both directions.
  for (const Case& c :
       {Case{Key::end, "at the end"}, Case{Key::home, "back at the start"}, Case{Key::end, "at the end again"}}) {
    SCOPED_TRACE(c.what);
    KeyPress k;
    k.key = c.key;
    // Goes straight to the field, past the input routing.
    field.apply(k);
    img = render();
    // Asked after the render, so that it answers for the picture being checked; the half pixel
    // below allows for rounding.
    const float caret = field.screen_x_of(field.caret());
    EXPECT_GE(caret, inside.x - 0.5f);
    EXPECT_LE(caret, inside.right() + 0.5f);
    EXPECT_EQ(outside(img), 0);
    EXPECT_GT(lit_pixels(img, inside), 40);
  }
  // The last key was end, and the caret is an index into the text, so it equals the length.
  EXPECT_EQ(field.caret(), field.text().size());
  field.select_all();  // the whole code selected, as EXPORT leaves it
  EXPECT_EQ(outside(render()), 0) << "the selection stays inside too";
}

TEST_F(UiRender, AnOpenDropdownDrawsItsOptionsBelow) {
  boot_screen(box("Region", 10, 10, 80, 20, R"({"type": "SpriteImage", "color": [0, 0, 0, 0]},
                  {"type": "Dropdown", "options": ["EU", "US", "ASIE"], "list_color": [0, 0, 1, 1]})"));
  EXPECT_TRUE(near_color(render().pixel(50, 45), colors::black));
  // Opens the list, which was not drawn before. Its three options, each as high as the 20-pixel
  // control, fill y 30 to 90, so y 85 is still in the list and y 95 is below it.
  click(50, 20);
  const Image img = render();
  const Color row = img.pixel(85, 45);  // the second row, past its text
  EXPECT_GT(row.b, 0.9f);
  // Low red tells the list's blue from white text, which is high in blue as well.
  EXPECT_LT(row.r, 0.1f);
  EXPECT_GT(img.pixel(85, 85).b, 0.0f);  // the third row ends at y 90
  EXPECT_TRUE(near_color(img.pixel(85, 95), colors::black));
}

TEST_F(UiRender, ARawImageShowsItsTexture) {
  boot_screen(box("Map", 0, 0, 80, 80, R"({"type": "RawImage"})"));
  // Stretched over 80 x 80, each texel covers 40 x 40 pixels. The samples at 20 and 60 lie close
  // to the texel centres, where smooth filtering would hardly mix in the neighbours. Four
  // different colours also reveal a picture that is mirrored or upside down.
  Image picture(2, 2);
  picture.set_pixel(0, 0, red);
  picture.set_pixel(1, 0, Color(0, 1, 0, 1));
  picture.set_pixel(0, 1, Color(0, 0, 1, 1));
  picture.set_pixel(1, 1, colors::white);
  control<RawImage>("Canvas/Map").texture = std::make_shared<ImageTexture>(picture, false);
  const Image img = render();
  EXPECT_TRUE(near_color(img.pixel(20, 20), red));
  EXPECT_TRUE(near_color(img.pixel(60, 20), Color(0, 1, 0, 1)));
  EXPECT_TRUE(near_color(img.pixel(20, 60), Color(0, 0, 1, 1)));
  EXPECT_TRUE(near_color(img.pixel(60, 60), colors::white));
}

}  // namespace
}  // namespace bb::test

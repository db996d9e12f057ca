// The shipped editor drawn with a real GL context (SDL's offscreen driver): the robot's blocks in
// their art on the grid, and a block that would fall off marked red.

#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/image.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"

namespace bb {
using namespace boxbots;
namespace {

// The drawing context outlives the engine and its renderers.
struct WithGraphics {
  WithGraphics() {
    Window& w = test::shared_offscreen_window(480, 270);
    w.make_current();
    graphics = std::make_unique<Graphics>(w.pixel_width(), w.pixel_height());
  }
  std::unique_ptr<Graphics> graphics;
};

class DrawPhases : public Subsystem {
 public:
  explicit DrawPhases(Graphics& g) : g_(g) {}
  void pump_events() override { g_.begin_frame(); }
  void draw_scene() override { g_.render_cameras(); }
  void present() override { g_.end_frame(); }

 private:
  Graphics& g_;
};

struct EditorRender : WithGraphics, test::EditorFixture {
  EditorRender() { engine->attach(std::make_unique<DrawPhases>(*graphics)); }
  // The colour at the centre of a world cell in the last frame.
  Color at_cell(const Image& img, int x, int y) const {
    const Vec3 s = Camera::main()->world_to_screen_point(Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    return img.pixel(static_cast<int>(s.x), static_cast<int>(screen_size().y - s.y));
  }
};

TEST_F(EditorRender, BlocksShowInTheirArtAndLooseOnesAreMarkedRed) {
  store_design({{"box1", 1, 0, 0}, {"armor1", 5, 4, 0}, {"gun1", 2, 0, 0}});
  open();
  frame(2);
  const Image img = graphics->read_screen();
  const Color loose = at_cell(img, 5, 4);
  const Color body = at_cell(img, 1, 0);
  const Color empty = at_cell(img, -5, -3);
  EXPECT_GT(loose.r, 0.45f);
  EXPECT_GT(loose.r, 2.0f * loose.g) << "the loose plate is marked red";
  EXPECT_LT(std::abs(body.r - body.g), 0.12f) << "a linked steel block keeps its own colours";
  EXPECT_GT(body.r + body.g + body.b, empty.r + empty.g + empty.b + 0.3f) << "blocks stand out of the grid";
  // Deleting the plate takes the mark away.
  put_ghost(5, 4);
  panel()->btnDele();
  frame(2);
  const Color after = at_cell(graphics->read_screen(), 5, 4);
  EXPECT_LT(after.r, 0.35f);
}

}  // namespace
}  // namespace bb

// The outline effect: its blur offsets, kernel and texture sizes, then on a real GL context the outline
// drawn around one layer's sprite over the camera's view, the blits it costs, the camera left as
// it was, textures following the screen, and a material short of a pass drawing nothing.

#include <gtest/gtest.h>

#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "render/outline_system.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace bb::test {
using namespace boxbots;
namespace {

// Checks the outline effect in two layers. The first tests call the static functions of
// OutlineSystem with tables of inputs and need no scene. The rest share OutlineTest, which builds
// one small scene and then changes fields of the live component between calls to render(), so each
// change shows in the next frame. They judge that frame by its pixels and by the counters in
// graphics_->stats(), which cover the latest frame alone and so must be read before another is
// drawn.
TEST(OutlineSettings, BlurOffsetsPerIteration) {
  struct Case {
    float size;
    std::int32_t downsample;
    int iteration;  // -1: blur pass 0
    float x;
  };
  // The expected x is the size divided by two to the power of downsample's low five bits, plus the
  // iteration when there is one. For 1.5, 2 and 1 that is 1.5 / 4 + 1 = 1.375; for 1.0 and 33 the
  // shift is 1, giving 0.5.
  for (const Case& c :
       {Case{1.5f, 2, -1, 0.375f}, Case{1.5f, 2, 0, 0.375f}, Case{1.5f, 2, 1, 1.375f}, Case{1.5f, 0, -1, 1.5f},
        Case{1.5f, 0, 2, 3.5f}, Case{2.0f, 1, 3, 4.0f}, Case{1.0f, 33, -1, 0.5f},  // the shift wraps at 32
        Case{1.0f, 31, -1, 1.0f / 2147483648.0f},                                  // stays positive
        Case{1.0f, -1, -1, 1.0f / 2147483648.0f}}) {                               // low five bits of -1: 31
    SCOPED_TRACE(testing::Message() << c.size << " " << c.downsample << " " << c.iteration);
    const Vec4 p = OutlineSystem::blur_parameter(c.size, c.downsample, c.iteration);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, -c.x);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 0.0f);
  }
}

// Each pair is stored as half a symmetric kernel, the centre weight first, so its radius is its
// length less one. A blur too wide for one pair is split over several, each bounded by
// max_kernel_radius.
TEST(OutlineSettings, TheBlurKernelSumsToOneAndFitsItsPairs) {
  struct Case {
    const char* what;
    float size;
    std::int32_t downsample, iterations;
    std::size_t pairs;
    int radius;  // of the first pair
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c :
       {Case{"defaults: 0.375, then 0.375 and 1.375", 1.5f, 2, 2, 1, 5},
        Case{"the match's: 1, then steps 1 and 2", 1.0f, 0, 2, 1, 7},
        Case{"no iterations: blur pass 0 alone", 2.0f, 0, 0, 1, 2},
        Case{"negative: no spread until the steps are positive", -1.0f, 0, 3, 1, 3},
        Case{"wide: more than one pair", 2.0f, 0, 8, 4, 30}, Case{"absurd: taken at the edge", 1e9f, 0, 1, 2, 31},
        Case{"not a number: no spread", nan, 0, 2, 1, 0}}) {
    SCOPED_TRACE(c.what);
    const auto pairs = OutlineSystem::blur_kernels(c.size, c.downsample, c.iterations);
    // Fatal on a mismatch, because pairs[0] is read next.
    ASSERT_EQ(pairs.size(), c.pairs);
    EXPECT_EQ(static_cast<int>(pairs[0].size()) - 1, c.radius);
    for (const std::vector<float>& half : pairs) {
      ASSERT_FALSE(half.empty());
      EXPECT_LE(static_cast<int>(half.size()) - 1, OutlineSystem::max_kernel_radius);
      // The centre counts once and every other weight twice, for its two sides. A sum other than
      // one would brighten or darken the blurred coverage with each pair applied.
      double sum = half[0];
      for (std::size_t k = 1; k < half.size(); ++k) sum += 2.0 * half[k];
      EXPECT_NEAR(sum, 1.0, 1e-5);
      for (float w : half) EXPECT_GE(w, 0.0f);
    }
  }
}

TEST(OutlineSettings, TextureSizesFollowTheScreenAndUpscaleAndNeverReachZero) {
  struct Case {
    Vec2 screen;
    float upscale;
    int w, h;
  };
  // Sides are cut down to whole pixels, then held between 1 and max_texture_side: 1280.9 * 0.25 =
  // 320.225 gives 320, while 1920 * 0.0004 = 0.768 gives 1 rather than an empty texture. Not a
  // number also ends at 1.
  for (const Case& c :
       {Case{{1920, 1080}, 1.0f, 1920, 1080}, Case{{1920, 1080}, 0.5f, 960, 540}, Case{{1080, 1920}, 0.5f, 540, 960},
        Case{{1280.9f, 720.5f}, 0.25f, 320, 180}, Case{{1920, 1080}, 0.0f, 1, 1}, Case{{1920, 1080}, -2.0f, 1, 1},
        Case{{1920, 1080}, 0.0004f, 1, 1}, Case{{0, 0}, 1.0f, 1, 1},
        Case{{1920, 1080}, std::numeric_limits<float>::quiet_NaN(), 1, 1},
        Case{{1920, 1080}, 1e9f, OutlineSystem::max_texture_side, OutlineSystem::max_texture_side}}) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " * " << c.upscale);
    const glm::ivec2 s = OutlineSystem::texture_size(c.screen, c.upscale);
    EXPECT_EQ(s.x, c.w);
    EXPECT_EQ(s.y, c.h);
  }
}

// 160 x 120 screen, 10 pixels per unit: a grey 4-unit square on the outlined layer at the centre
// (pixels 60..99 by 40..79) and a white one on another layer at the left.
class OutlineTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    cam_ = &camera(0, 0, 6);
    robot_ = layer_index("robot");
    // Must come before the mask is built below: shifting by a negative layer index is undefined.
    ASSERT_GE(robot_, 0);
    square({0, 0, 0}, Color(0.3f, 0.3f, 0.3f, 1), 4.0f, robot_);
    // Ten pixels per unit puts this square's centre at x = 80 - 60 = 20 and its pixels at 10..29,
    // well clear of the grey one's outline.
    square({-6, 0, 0}, Color(1, 1, 1, 1), 2.0f, 0);
    SceneObject& o = engine_->create_object("outline");
    outline_ = &o.add_component<OutlineSystem>();
    outline_->blurMaterial = Material::load("blur");
    outline_->outlineMaterial = Material::load("outline");
    outline_->outlineLayer = 1u << robot_;
    outline_->outlineColor = Color(0, 1, 0, 1);
    outline_->solidOutline = true;
  }
  // Low red and blue matter as much as high green: the white square has full green too, and must
  // not pass for outline.
  static bool green(Color c) { return c.g > 0.9f && c.r < 0.1f && c.b < 0.1f; }

  Camera* cam_ = nullptr;
  int robot_ = -1;
  OutlineSystem* outline_ = nullptr;
};

TEST_F(OutlineTest, TheLayersSpriteGetsAColouredEdgeAndTheRestOfTheViewIsUntouched) {
  EXPECT_EQ(outline_->mainCamera.get(), cam_) << "the scene's main camera by default";
  const Image img = render();
  // The sprite's last column is 99, so this is the second pixel outside it. Likewise row 38 is the
  // second above its first row, 40.
  EXPECT_TRUE(green(img.pixel(101, 60))) << "right edge";
  EXPECT_TRUE(green(img.pixel(80, 38))) << "top edge";
  EXPECT_TRUE(near_color(img.pixel(80, 60), Color(0.3f, 0.3f, 0.3f, 1))) << "inside stays the sprite";
  EXPECT_TRUE(near_color(img.pixel(140, 10), background)) << "far away";
  EXPECT_TRUE(near_color(img.pixel(20, 60), Color(1, 1, 1, 1))) << "the other layer's sprite";
  EXPECT_TRUE(near_color(img.pixel(32, 60), background)) << "no outline around another layer";

  outline_->solidOutline = false;  // a soft edge: some green, fading outwards
  const Image soft = render();
  // The first pixel outside the sprite against the fourth. The check after it sets a floor, since
  // a barely visible edge could also fade.
  EXPECT_GT(soft.pixel(100, 60).g, soft.pixel(103, 60).g);
  EXPECT_GT(soft.pixel(100, 60).g, 0.1f);
}

TEST_F(OutlineTest, CostsTwoBlitsAndOneCameraRenderWhateverTheIterationsAndLeavesTheCameraAsItWas) {
  auto target = std::make_shared<RenderTexture>(16, 16);  // restored as set, whatever it is
  // The blit count must not grow with the iterations, as these are folded into the kernel's
  // weights. Zero and negative counts still leave blur pass 0 to draw.
  for (int iterations : {2, 0, 3, -1}) {
    SCOPED_TRACE(iterations);
    outline_->outlineIterations = iterations;
    // Set afresh on each lap, so a value the outline failed to restore cannot carry over into the
    // next lap's checks.
    cam_->set_culling_mask(0xffffu);
    cam_->set_clear_mode(ClearMode::depth_only);
    cam_->set_background(Color(0.2f, 0.4f, 0.6f, 1));
    cam_->set_target(iterations == 3 ? target : nullptr);
    render();
    EXPECT_EQ(graphics_->stats().blits, 2);  // coverage blurred along x; along y and composite
    // The view's own render and one more for the outlined layer.
    EXPECT_EQ(graphics_->stats().cameras, 2);
    EXPECT_EQ(cam_->culling_mask(), 0xffffu);
    EXPECT_EQ(cam_->clear_mode(), ClearMode::depth_only);
    EXPECT_EQ(cam_->background(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(cam_->target(), iterations == 3 ? target : nullptr);
  }
}

TEST_F(OutlineTest, APausedFrameDrawsNothingAndTheFirstFrameBackHasItsOutline) {
  render();
  engine_->deliver_pause(true);  // minimised
  engine_.frames(2);
  // Zero, not the counts of the frame before the pause: the counters start again even when nothing
  // is drawn.
  EXPECT_EQ(graphics_->stats().cameras, 0);
  EXPECT_EQ(graphics_->stats().blits, 0);
  engine_->deliver_pause(false);
  const Image img = render();
  EXPECT_EQ(graphics_->stats().blits, 2);
  EXPECT_TRUE(green(img.pixel(101, 60)));
}

TEST_F(OutlineTest, TexturesFollowTheScreenBeforeThatFramesPasses) {
  render();
  EXPECT_EQ(outline_->renTexOut->width(), width);
  EXPECT_EQ(outline_->prevSize, Vec2(width, height));
  const auto before = outline_->renTexInput;
  render();
  EXPECT_EQ(outline_->renTexInput, before) << "no new textures while the screen keeps its size";

  graphics_->set_screen_size(120, 160);  // the device turned
  render();
  // Pointers to the fields, so the loop reads the textures the component holds after the resize.
  // All four must change together, depth bits included.
  for (const auto* t :
       {&outline_->renTexInput, &outline_->renTexDownsample, &outline_->renTexBlur, &outline_->renTexOut}) {
    EXPECT_EQ((*t)->width(), 120);
    EXPECT_EQ((*t)->height(), 160);
    EXPECT_EQ((*t)->depth_bits(), 24);
  }
  EXPECT_EQ(outline_->renTexOut->read_pixels().width, 120) << "drawn at the new size in that frame";
  graphics_->set_screen_size(width, height);

  outline_->outlineUpscale = 0.5f;
  graphics_->set_screen_size(width, height);
  // prevSize is the screen size the textures were last made for. Zero matches no real screen, so
  // the next render makes them again and picks up the new upscale: 160 * 0.5 = 80 wide.
  outline_->prevSize = Vec2(0, 0);  // as on the first frame
  const Image img = render();
  EXPECT_EQ(outline_->renTexOut->width(), width / 2);
  EXPECT_TRUE(green(img.pixel(102, 60))) << "the half-size overlay still covers the whole screen";
  EXPECT_TRUE(near_color(img.pixel(80, 60), Color(0.3f, 0.3f, 0.3f, 1)));
}

TEST_F(OutlineTest, AMaterialShortOfAPassDrawsNoOutlineAndSaysSoOnce) {
  // Has to exist before the first render, or the one error it is here to count would be missed.
  LogCapture log;
  outline_->outlineMaterial = Material::from_source("#pass 0\nvoid main() { frag_color = vec4(1.0); }");
  // Three frames with the same bad material, so an error logged per frame would count three.
  render();
  render();
  const Image img = render();
  EXPECT_TRUE(near_color(img.pixel(101, 60), background));
  // No blits at all: the blur is skipped as well, not just the composite that lacks its pass.
  EXPECT_EQ(graphics_->stats().blits, 0);
  std::size_t errors = 0;
  // Adds one for each matching line. The prefix keeps errors logged by other parts of the engine
  // out of the count.
  for (const auto& l : log.lines()) errors += l.level == LogLevel::error && l.text.starts_with("OutlineSystem:");
  EXPECT_EQ(errors, 1u);
}

}  // namespace
}  // namespace bb::test

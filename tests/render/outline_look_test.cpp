// The outline looks as it always did: the effect's picture against the staged chain it replaced
// (recolour, blur pass 0 at the diagonal offsets, a five-tap Gaussian along x and then y for
// every iteration, composite, all at the whole texture size, and the overlay over the whole
// screen), pixel by pixel, for the shipped settings and the edge cases: soft and solid, no and
// more iterations, half-size textures, the layer at the screen's edge, far apart, moved since the
// last frame, and gone.
//
// Tolerance. Both compute the same blur kernel: the staged chain's passes convolved. The staged
// chain rounds the coverage to 8 bits after each of its 1 + 2 x iterations blur passes, the effect
// after each of its 2 x pairs - 1 (the last blur along y is inside the composite), each rounding
// within half a level, and rounding errors pass through the later passes' weights (which sum to 1)
// no larger. So the blurred coverage differs by at most (2 x iterations + 2 x pairs) / 2 levels,
// the halo by as much, the overlay's alpha by that times the strength and the colour's alpha plus
// one level for its own rounding, and a blended screen pixel by no more than its alpha. A solid
// outline keeps every pixel whose halo is clear of the 0.02 threshold by that margin; the pixels
// within it may flip, and are checked to be exactly those: the staged chain's halo is read from
// its own textures.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/core/layers.hpp"
#include "platform/gfx/canvas.hpp"
#include "render/outline_system.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace bb::test {
using namespace boxbots;
namespace {

// The blur shader of the staged chain, as it shipped with it.
const char* const staged_blur_shader = R"(
uniform vec4 _Parameter;

vec4 tap(vec2 texels) { return texture(_MainTex, v_uv + texels * _MainTex_TexelSize.xy); }

vec4 line_blur(vec2 axis) {
  float step_px = max(_Parameter.x, 0.0);
  return tap(vec2(0.0)) * 0.2270270 +
         (tap(axis * step_px) + tap(-axis * step_px)) * 0.3162162 +
         (tap(axis * 2.0 * step_px) + tap(-axis * 2.0 * step_px)) * 0.0702703;
}

#pass 0
void main() {
  float o = _Parameter.x;
  frag_color = (tap(vec2(o, o)) + tap(vec2(-o, o)) + tap(vec2(o, -o)) + tap(vec2(-o, -o))) * 0.25;
}

#pass 1
void main() { frag_color = line_blur(vec2(1.0, 0.0)); }

#pass 2
void main() { frag_color = line_blur(vec2(0.0, 1.0)); }
)";

// The outline shader of the staged chain (recolour, then composite), as it shipped with it.
const char* const staged_outline_shader = R"(
uniform sampler2D _BlurTex;
uniform vec4 _OutlineCol;
uniform float _GradientStrengthModifier;
uniform float _Solid;

#pass 0
void main() {
  vec4 c = texture(_MainTex, v_uv);
  float background = step(distance(c.rgb, vec3(1.0, 0.0, 1.0)), 0.2);
  float covered = (1.0 - background) * step(0.01, c.a);
  frag_color = vec4(1.0, 1.0, 1.0, covered);
}

#pass 1
void main() {
  float inside = texture(_MainTex, v_uv).a;
  float halo = clamp(texture(_BlurTex, v_uv).a - inside, 0.0, 1.0);
  float a = clamp(halo * _GradientStrengthModifier, 0.0, 1.0);
  a = mix(a, step(0.02, halo), clamp(_Solid, 0.0, 1.0));
  frag_color = vec4(_OutlineCol.rgb, _OutlineCol.a * a);
}
)";

// The staged chain with an effect's settings, drawn in the same frame phases.
class StagedOutline : public Component {
  BB_COMPONENT(StagedOutline)
 public:
  const OutlineSystem* settings = nullptr;
  std::shared_ptr<Material> blur = Material::from_source(staged_blur_shader, "staged blur");
  std::shared_ptr<Material> outline_material = Material::from_source(staged_outline_shader, "staged outline");
  std::shared_ptr<RenderTexture> input, recolor, down, spread, out;

  void late_update() override {
    const OutlineSystem& s = *settings;
    const glm::ivec2 size = OutlineSystem::texture_size(screen_size(), s.outlineUpscale);
    if (!input || input->width() != size.x || input->height() != size.y)
      for (auto* t : {&input, &recolor, &down, &spread, &out}) *t = std::make_shared<RenderTexture>(size.x, size.y, 24);
    Material& outline = *outline_material;
    outline.set_color("_OutlineCol", s.outlineColor);
    outline.set_float("_GradientStrengthModifier", s.outlineStrength);
    Camera& cam = *Camera::main();
    const unsigned mask = cam.culling_mask();
    const Color background = cam.background();
    cam.set_culling_mask(s.outlineLayer);
    cam.set_target(input);
    cam.set_background(Color(1, 0, 1, 1));
    cam.render();
    cam.set_background(background);
    cam.set_target(nullptr);
    cam.set_culling_mask(mask);
    blur->set_vector("_Parameter", OutlineSystem::blur_parameter(s.outlineSize, s.downsampleAmount, -1));
    blit(*input, *recolor, outline, 0);
    blit(*recolor, *down, *blur, 0);
    for (int i = 0; i < s.outlineIterations; ++i) {
      blur->set_vector("_Parameter", OutlineSystem::blur_parameter(s.outlineSize, s.downsampleAmount, i));
      blit(*down, *spread, *blur, 1);
      blit(*spread, *down, *blur, 2);
    }
    outline.set_float("_Solid", s.solidOutline ? 1.0f : 0.0f);
    outline.set_texture("_BlurTex", down);
    blit(*recolor, *out, outline, 1);
  }
  void on_gui() override {
    const Vec2 screen = screen_size();
    gui_canvas()->draw_texture(Rect{0, 0, screen.x, screen.y}, *out);
  }
};

struct Look {
  const char* what;
  bool solid = false;
  float strength = 1.0f, size = 1.5f;
  std::int32_t downsample = 2, iterations = 2;
  float upscale = 1.0f;
  Color color{0, 1, 0, 1};
  Vec2 at{0, 0};          // where the layer's square is (the view is 32 x 24 units)
  Vec2 moved_from{0, 0};  // where it was in the frame before (the same: it did not move)
  bool far = true;        // a second square of the layer, far from the first
};

class OutlineLookTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Camera& cam = camera(0, 0, 12);  // 5 pixels a unit
    cam.object().set_tag("MainCamera");
    const int robot = layer_index("robot");
    ASSERT_GE(robot, 0);
    near_ = &square({0, 0, 0}, Color(0.3f, 0.3f, 0.3f, 1), 4.0f, robot);
    far_ = &square({9, -6, 0}, Color(0.8f, 0.2f, 0.2f, 1), 2.0f, robot);  // the same layer, apart
    far_->transform().set_rotation(quat_from_z(30.0f));
    square({-8, 5, 0}, Color(1, 1, 1, 1), 3.0f, 0);  // another layer: no outline
    SceneObject& o = engine_->create_object("outline");
    effect_ = &o.add_component<OutlineSystem>();
    effect_->blurMaterial = Material::load("blur");
    effect_->outlineMaterial = Material::load("outline");
    effect_->outlineLayer = 1u << robot;
    staged_ = &engine_->create_object("staged").add_component<StagedOutline>();
    staged_->settings = effect_;
  }

  void apply(const Look& l) {
    effect_->solidOutline = l.solid;
    effect_->outlineStrength = l.strength;
    effect_->outlineSize = l.size;
    effect_->downsampleAmount = l.downsample;
    effect_->outlineIterations = l.iterations;
    effect_->outlineUpscale = l.upscale;
    effect_->outlineColor = l.color;
    effect_->UpdateRenderTextureSizes();
  }
  enum class With { effect, staged, neither };
  // One frame with the effect, the staged chain or neither, the layer's square at `at`.
  Image frame_of(With with, Vec2 at) {
    near_->transform().set_position({at, 0});
    effect_->set_enabled(with == With::effect);
    staged_->set_enabled(with == With::staged);
    return render();
  }

  SpriteRenderer* near_ = nullptr;
  SpriteRenderer* far_ = nullptr;
  OutlineSystem* effect_ = nullptr;
  StagedOutline* staged_ = nullptr;
};

int level(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

TEST_F(OutlineLookTest, LooksAsTheStagedChainDidPixelByPixel) {
  const Color shipped{1.0f, 0.83f, 0.3f, 0.9f};
  const Look looks[] = {
      {.what = "the match's settings", .strength = 2, .size = 1, .downsample = 0, .upscale = 0.5f, .color = shipped},
      {.what = "the effect's defaults"},
      {.what = "solid", .solid = true},
      {.what = "solid, wide", .solid = true, .size = 2, .downsample = 0},
      {.what = "the benchmark's", .strength = 2, .size = 2, .downsample = 0, .color = shipped},
      {.what = "no iterations", .strength = 2, .size = 2, .downsample = 0, .iterations = 0},
      {.what = "four iterations", .size = 1, .downsample = 0, .iterations = 4},
      {.what = "six iterations: two pairs", .strength = 2, .size = 1, .downsample = 0, .iterations = 6},
      {.what = "at the screen's edge", .strength = 2, .size = 1, .downsample = 0, .at = {-15, 10}},
      {.what = "half size at the edge", .strength = 2, .size = 1, .downsample = 0, .upscale = 0.5f, .at = {14, -10}},
      {.what = "moved since the last frame",
       .strength = 2,
       .size = 1,
       .downsample = 0,
       .at = {-4, 3},
       .moved_from = {6, -4}},
      // Alone, so that what the last frame left lies just outside this frame's work.
      {.what = "moved 4 units",
       .strength = 2,
       .size = 1,
       .downsample = 0,
       .at = {-4, 3},
       .moved_from = {0, 3},
       .far = false},
      {.what = "moved 8 units",
       .strength = 2,
       .size = 1,
       .downsample = 0,
       .at = {-4, 3},
       .moved_from = {4, 3},
       .far = false},
      {.what = "moved 8 units, solid",
       .solid = true,
       .size = 2,
       .downsample = 0,
       .at = {0, -4},
       .moved_from = {0, 4},
       .far = false},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.what);
    apply(l);
    far_->set_enabled(l.far);
    frame_of(With::effect, l.moved_from);
    const Image mine = frame_of(With::effect, l.at);
    frame_of(With::staged, l.moved_from);
    const Image staged = frame_of(With::staged, l.at);
    const Image blurred = staged_->down->read_pixels(), inside = staged_->recolor->read_pixels();
    const Image plain = frame_of(With::neither, l.at);
    ASSERT_EQ(mine.rgba.size(), staged.rgba.size());

    const auto pairs = OutlineSystem::blur_kernels(l.size, l.downsample, l.iterations).size();
    if (l.iterations == 6) {
      ASSERT_EQ(pairs, 2u) << "the case runs the pair between";
    }
    const float staged_roundings = 1.0f + 2.0f * static_cast<float>(std::max(l.iterations, 0));
    const float rounding = (staged_roundings + 2.0f * static_cast<float>(pairs) - 1.0f) * 0.5f / 255.0f;
    const int tolerance = level(rounding * l.strength * l.color.a) + 1;
    // The staged chain's halo under each screen pixel (full-size textures only: one texel each).
    auto halo_at = [&](int x, int y) { return blurred.pixel(x, y).a - inside.pixel(x, y).a; };
    int differing = 0, flipped = 0, worst = 0, outlined = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Color a = mine.pixel(x, y), b = staged.pixel(x, y);
        if (b != plain.pixel(x, y)) ++outlined;
        const int d = std::max(
            {std::abs(level(a.r) - level(b.r)), std::abs(level(a.g) - level(b.g)), std::abs(level(a.b) - level(b.b))});
        worst = std::max(worst, d);
        if (d <= tolerance) continue;
        ++differing;
        if (l.solid && l.upscale == 1.0f && std::abs(halo_at(x, y) - 0.02f) <= rounding + 0.5f / 255.0f) {
          ++flipped;
          continue;
        }
        ADD_FAILURE() << "pixel " << x << ", " << y << " differs by " << d << " levels (tolerance " << tolerance << ")";
      }
    EXPECT_GT(outlined, 0) << "the case draws an outline";
    RecordProperty(l.what, "worst " + std::to_string(worst) + " flipped " + std::to_string(flipped));
    std::printf("%-28s worst difference %d levels (tolerance %d), %d of %d outline pixels flipped at the threshold\n",
                l.what, worst, tolerance, flipped, outlined);
  }
}

TEST_F(OutlineLookTest, NothingOfTheLayerInViewDrawsNothing) {
  apply({.what = "defaults"});
  near_->set_enabled(false);
  far_->set_enabled(false);
  const Image mine = frame_of(With::effect, {0, 0});
  EXPECT_EQ(graphics_->stats().blits, 0) << "no passes for nothing";
  const Image staged = frame_of(With::staged, {0, 0});
  EXPECT_EQ(mine.rgba, staged.rgba);
}

}  // namespace
}  // namespace bb::test

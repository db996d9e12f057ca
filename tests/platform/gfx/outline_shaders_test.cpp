// The outline effect's shaders from the assets, run through the effect's pass chain: layer
// picture over magenta, its coverage blurred along x, then along y into the composite (with the
// blur material's pair between them for a wider blur).

#include <gtest/gtest.h>

#include "platform/gfx/material.hpp"
#include "platform/gfx/render_texture.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace bb::test {
namespace {

struct Chain {
  std::shared_ptr<RenderTexture> input, recolor, down, blur, out;
};

// The half of a tent kernel `radius` texels wide: weights of texels 0, 1, ... away, summing to 1.
std::vector<float> tent(int radius) {
  std::vector<float> half;
  const float n = static_cast<float>((radius + 1) * (radius + 1));
  for (int k = 0; k <= radius; ++k) half.push_back(static_cast<float>(radius + 1 - k) / n);
  return half;
}

// One frame of the effect with the given settings, on a 64 x 64 texture set.
Image run_outline(Camera& cam, Material& outline, Material& blur, Chain& t, bool solid, int blur_radius,
                  bool two_pairs = false) {
  cam.set_target(t.input);
  cam.set_background(Color(1, 0, 1, 1));
  cam.render();
  outline.set_color("_OutlineCol", Color(0, 1, 0, 1));
  outline.set_float("_GradientStrengthModifier", 1.0f);
  outline.set_float("_Solid", solid ? 1.0f : 0.0f);
  for (Material* m : {&outline, &blur}) {
    m->set_floats("_Weights", tent(blur_radius));
    m->set_float("_Radius", static_cast<float>(blur_radius));
  }
  EXPECT_TRUE(blit(*t.input, *t.blur, outline, 0));
  if (two_pairs) {  // a blur wider than one pair: the blur material's pair between
    EXPECT_TRUE(blit(*t.blur, *t.down, blur, 1));
    EXPECT_TRUE(blit(*t.down, *t.blur, blur, 0));
  }
  outline.set_texture("_BlurTex", t.blur);
  EXPECT_TRUE(blit(*t.input, *t.out, outline, 1));
  return t.out->read_pixels();
}

TEST_F(SceneTest, OutlineShadersDrawAHaloAroundTheLayerOnly) {
  auto outline = Material::load("outline");
  auto blur = Material::load("blur");
  ASSERT_TRUE(outline && blur);
  EXPECT_EQ(outline->pass_count(), 2);
  EXPECT_EQ(blur->pass_count(), 2);
  Chain t;
  for (auto* p : {&t.input, &t.recolor, &t.down, &t.blur, &t.out}) *p = std::make_shared<RenderTexture>(64, 64, 24);

  Camera& cam = camera(0, 0, 8);  // 4 pixels per unit on 64 x 64
  cam.set_enabled(false);
  cam.set_culling_mask(1u << 5);
  square({0, 0, 0}, Color(0.3f, 0.3f, 0.3f, 1), 4.0f, 5);  // pixels 24..39 both ways
  square({-6, -6, 0}, Color(1, 1, 1, 1), 2.0f, 0);         // not on the layer

  for (bool solid : {false, true}) {
    Image img = run_outline(cam, *outline, *blur, t, solid, 2);
    // Inside the object and far from it: nothing. Just outside its right edge (x 40): green.
    EXPECT_LT(img.pixel(32, 32).a, 0.05f) << solid;
    EXPECT_LT(img.pixel(5, 5).a, 0.05f) << solid;
    EXPECT_LT(img.pixel(8, 56).a, 0.05f) << solid;  // where the other layer's square is
    Color edge = img.pixel(40, 32);
    EXPECT_GT(edge.a, solid ? 0.99f : 0.1f) << solid;
    EXPECT_NEAR(edge.g, 1.0f, 0.02f);
    EXPECT_LT(edge.r, 0.02f);
  }
  // The halo reaches as far as the kernel: one texel, or four.
  Image thin = run_outline(cam, *outline, *blur, t, false, 1);
  Image wide = run_outline(cam, *outline, *blur, t, false, 4);
  EXPECT_GT(thin.pixel(40, 32).a, 0.1f);
  EXPECT_LT(thin.pixel(41, 32).a, 0.01f);
  EXPECT_GT(wide.pixel(41, 32).a, 0.1f);
  EXPECT_GT(wide.pixel(43, 32).a, 0.01f);
  EXPECT_LT(wide.pixel(44, 32).a, 0.01f);
  EXPECT_LT(wide.pixel(32, 44).a, 0.01f) << "the same reach along y";
  EXPECT_GT(wide.pixel(32, 43).a, 0.01f);
  // Two pairs of radius 2 reach as far as one of radius 4.
  Image twice = run_outline(cam, *outline, *blur, t, false, 2, true);
  EXPECT_GT(twice.pixel(43, 32).a, 0.01f);
  EXPECT_LT(twice.pixel(44, 32).a, 0.01f);
  EXPECT_GT(twice.pixel(32, 43).a, 0.01f);
}

}  // namespace
}  // namespace bb::test

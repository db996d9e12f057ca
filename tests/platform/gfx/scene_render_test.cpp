#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/scene_object.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/material.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace bb::test {
namespace {

const Color red{1, 0, 0, 1};
const Color green{0, 1, 0, 1};
const Color blue{0, 0, 1, 1};

// With the default camera (half height 5 on a 160 x 120 screen) one unit is 12 pixels and the
// world origin is the screen's centre (80, 60); screen rows count from the top.
struct Px {
  int x, y;
};
Px to_px(float wx, float wy) { return {static_cast<int>(80 + wx * 12), static_cast<int>(60 - wy * 12)}; }

TEST_F(SceneTest, SpriteIsDrawnWhereItsTransformPutsItInItsColour) {
  struct Case {
    const char* what;
    Vec3 position;
    float turn;  // degrees about z
    Vec3 scale;
    Vec2 inside;   // world points that must be covered
    Vec2 outside;  // and one that must not be
  };
  const Case cases[] = {
      {"placed", {2, 1, 0}, 0, {1, 1, 1}, {2.0f, 1.0f}, {2.7f, 1.0f}},
      {"scaled wide", {0, 0, 0}, 0, {4, 1, 1}, {1.8f, 0.0f}, {0.0f, 0.8f}},
      {"turned a quarter", {0, 0, 0}, 90, {4, 1, 1}, {0.0f, 1.8f}, {1.8f, 0.0f}},
      {"mirrored", {-3, -2, 0}, 0, {-1, -1, 1}, {-3.0f, -2.0f}, {-3.0f, -2.8f}},
  };
  camera();
  SpriteRenderer& s = square({0, 0, 0}, red);
  for (const Case& c : cases) {
    s.transform().set_position(c.position);
    s.transform().set_rotation(quat_from_z(c.turn));
    s.transform().set_local_scale(c.scale);
    Image img = render();
    Px in = to_px(c.inside.x, c.inside.y), out = to_px(c.outside.x, c.outside.y);
    EXPECT_TRUE(near_color(img.pixel(in.x, in.y), red)) << c.what;
    EXPECT_TRUE(near_color(img.pixel(out.x, out.y), background)) << c.what;
  }
}

TEST_F(SceneTest, ChildSpritesFollowTheirParent) {
  camera();
  SpriteRenderer& parent = square({0, 0, 0}, red);
  SpriteRenderer& child = square({0, 0, 0}, green);
  child.transform().set_parent(&parent.transform(), false);
  child.transform().set_local_position({2, 0, 0});
  parent.transform().set_position({-1, 1, 0});
  parent.transform().set_rotation(quat_from_z(90));  // the child swings to (-1, 3)
  Image img = render();
  Px at = to_px(-1, 3);
  EXPECT_TRUE(near_color(img.pixel(at.x, at.y), green));
  Px old = to_px(1, 1);
  EXPECT_TRUE(near_color(img.pixel(old.x, old.y), background));
}

TEST_F(SceneTest, SortingOrderThenDistanceDecideWhatIsOnTop) {
  camera();
  Px mid = to_px(0, 0);
  {
    SpriteRenderer& top = square({0, 0, 0}, red);
    top.set_sorting_order(5);
    square({0, 0, 0}, green);  // created later, lower order
    EXPECT_TRUE(near_color(render().pixel(mid.x, mid.y), red));
    destroy(top.object());
    engine_.frames(1);
  }
  // Equal order: the nearer object (smaller z) is drawn last.
  square({0, 0, -1}, blue);
  square({0, 0, 2}, red);
  Image img = render();
  EXPECT_TRUE(near_color(img.pixel(mid.x, mid.y), blue));
}

TEST_F(SceneTest, HiddenThingsAreNotDrawn) {
  camera();
  SpriteRenderer& inactive = square({-3, 0, 0}, red);
  inactive.object().set_active(false);
  SpriteRenderer& disabled = square({0, 0, 0}, red);
  disabled.set_enabled(false);
  square({3, 0, 0}, Color(1, 0, 0, 0));  // fully transparent
  SpriteRenderer& no_sprite = square({0, 3, 0}, red);
  no_sprite.set_sprite(nullptr);
  Image img = render();
  EXPECT_EQ(changed_pixels(img, 0, 0, width, height, background), 0);
  EXPECT_EQ(graphics_->stats().quads, 0);
}

TEST_F(SceneTest, FlipSwapsTheSpritePicture) {
  // The turret's barrel points to +x; flipped it points to -x.
  camera(0, 0, 1);  // one unit is 60 pixels
  SceneObject& o = engine_->create_object("turret");
  SpriteRenderer& r = o.add_component<SpriteRenderer>();
  r.set_sprite("block/gun_turret");
  Image plain = render();
  r.set_flip_x(true);
  Image flipped = render();
  // 0.4 units right of the centre lies on the barrel, 0.4 left of it is empty.
  EXPECT_FALSE(near_color(plain.pixel(80 + 24, 60), background, 0.1f));
  EXPECT_TRUE(near_color(plain.pixel(80 - 24, 60), background, 0.1f));
  EXPECT_TRUE(near_color(flipped.pixel(80 + 24, 60), background, 0.1f));
  EXPECT_FALSE(near_color(flipped.pixel(80 - 24, 60), background, 0.1f));
}

TEST_F(SceneTest, ViewportsAndCullingMasksSplitTheScreen) {
  Camera& left = camera();
  left.set_viewport({0.0f, 0.0f, 0.5f, 1.0f});
  left.set_culling_mask(1u << 0);
  left.set_background(Color(0.2f, 0.2f, 0.2f, 1));
  Camera& right = camera();
  right.set_viewport({0.5f, 0.0f, 0.5f, 1.0f});
  right.set_culling_mask(1u << 3);
  right.set_background(Color(0.4f, 0.4f, 0.4f, 1));
  square({0, 0, 0}, red, 1.0f, 0);
  square({0, 2, 0}, green, 1.0f, 3);
  Image img = render();
  // Each half is 80 x 120 pixels still showing 5 units up and down: the origin is at its centre.
  EXPECT_TRUE(near_color(img.pixel(40, 60), red));
  EXPECT_TRUE(near_color(img.pixel(40, 60 - 24), Color(0.2f, 0.2f, 0.2f, 1)));  // layer 3 culled
  EXPECT_TRUE(near_color(img.pixel(120, 60 - 24), green));
  EXPECT_TRUE(near_color(img.pixel(120, 60), Color(0.4f, 0.4f, 0.4f, 1)));  // layer 0 culled
  EXPECT_TRUE(near_color(img.pixel(79, 5), Color(0.2f, 0.2f, 0.2f, 1)));
  EXPECT_TRUE(near_color(img.pixel(80, 5), Color(0.4f, 0.4f, 0.4f, 1)));
}

TEST_F(SceneTest, CamerasDrawByDepthAndMayKeepWhatIsBelow) {
  Camera& back = camera();
  back.set_depth(0);
  back.set_culling_mask(1u << 0);
  back.set_background(blue);
  Camera& front = camera();
  front.set_depth(1);
  front.set_culling_mask(1u << 1);
  front.set_clear_mode(ClearMode::nothing);
  square({0, 0, 0}, green, 1.0f, 1);
  Image img = render();
  EXPECT_TRUE(near_color(img.pixel(80, 60), green));
  EXPECT_TRUE(near_color(img.pixel(10, 10), blue));
  // Swapping the depths clears the green away with the blue background.
  back.set_depth(2);
  img = render();
  EXPECT_TRUE(near_color(img.pixel(80, 60), blue));
}

TEST_F(SceneTest, ScreenPointsAndWorldPointsConvertBothWays) {
  Camera& c = camera(10, -4, 5);
  // Screen points count from the bottom-left: the centre of the screen is (80, 60).
  CameraRay ray = c.screen_point_to_ray({80, 60, 0});
  EXPECT_NEAR(ray.origin.x, 10.0f, 1e-4f);
  EXPECT_NEAR(ray.origin.y, -4.0f, 1e-4f);
  EXPECT_EQ(ray.direction, Vec3(0, 0, 1));
  Vec3 corner = c.screen_to_world_point({160, 120, 0});  // top-right
  EXPECT_NEAR(corner.x, 10.0f + 5.0f * 160.0f / 120.0f, 1e-4f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-4f);
  Vec3 back = c.world_to_screen_point({13, -2, 0});
  EXPECT_NEAR(back.x, 80 + 36, 1e-3f);
  EXPECT_NEAR(back.y, 60 + 24, 1e-3f);
  // A viewport on the right half: its own centre maps to the camera position.
  c.set_viewport({0.5f, 0.0f, 0.5f, 1.0f});
  Vec3 mid = c.screen_to_world_point({120, 60, 0});
  EXPECT_NEAR(mid.x, 10.0f, 1e-4f);
  // A turned camera turns the conversion with it.
  c.set_viewport({0, 0, 1, 1});
  c.transform().set_rotation(quat_from_z(90));
  Vec3 up = c.screen_to_world_point({80 + 12, 60, 0});  // one unit right on screen
  EXPECT_NEAR(up.x, 10.0f, 1e-4f);
  EXPECT_NEAR(up.y, -3.0f, 1e-4f);
}

TEST_F(SceneTest, MainCameraPrefersTheTagThenTheScreen) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera& to_texture = camera();
  to_texture.set_target(std::make_shared<RenderTexture>(8, 8));
  EXPECT_EQ(Camera::main(), nullptr);
  Camera& screen = camera();
  EXPECT_EQ(Camera::main(), &screen);
  Camera& tagged = camera();
  tagged.object().set_tag("MainCamera");
  EXPECT_EQ(Camera::main(), &tagged);
  tagged.object().set_active(false);
  EXPECT_EQ(Camera::main(), &screen);
}

TEST_F(SceneTest, CameraDrawsIntoARenderTextureInsteadOfTheScreen) {
  Camera& c = camera();
  auto rt = std::make_shared<RenderTexture>(40, 40, 16);
  c.set_target(rt);
  c.set_background(blue);
  square({0, 2.5f, 0}, red, 5.0f);  // the top half of the view
  Image screen = render();
  EXPECT_EQ(changed_pixels(screen, 0, 0, width, height, background), 0);
  Image pic = rt->read_pixels();
  ASSERT_EQ(pic.width, 40);
  EXPECT_TRUE(near_color(pic.pixel(20, 5), red));  // read back top-down: red on top
  EXPECT_TRUE(near_color(pic.pixel(20, 35), blue));
  // Released, the texture is made again (and redrawn) on the camera's next draw.
  rt->release();
  EXPECT_FALSE(rt->is_created());
  render();
  EXPECT_TRUE(rt->is_created());
  EXPECT_TRUE(near_color(rt->read_pixels().pixel(20, 5), red));
}

TEST_F(SceneTest, RenderOnRequestUsesTheCamerasCurrentSettings) {
  Camera& c = camera();
  c.set_enabled(false);  // not drawn by the frame, only on request
  auto rt = std::make_shared<RenderTexture>(16, 16);
  c.set_target(rt);
  c.set_background(Color(1, 0, 1, 1));
  c.set_culling_mask(1u << 2);
  square({0, 0, 0}, green, 20.0f, 2);
  square({0, 0, -1}, red, 20.0f, 0);  // culled
  c.render();
  EXPECT_TRUE(near_color(rt->read_pixels().pixel(8, 8), green));
  c.set_culling_mask(0);
  c.render();
  EXPECT_TRUE(near_color(rt->read_pixels().pixel(8, 8), Color(1, 0, 1, 1)));
}

// Pass 0 inverts the source; pass 1 multiplies the source by a colour and adds a second texture
// scaled by a float: every kind of parameter takes part.
constexpr const char* two_pass = R"(
uniform vec4 _Tint;
uniform float _Amount;
uniform sampler2D _Other;
#pass 0
void main() { vec4 c = texture(_MainTex, v_uv); frag_color = vec4(1.0 - c.rgb, 1.0); }
#pass 1
void main() {
  frag_color = texture(_MainTex, v_uv) * _Tint + _Amount * texture(_Other, v_uv);
}
)";

TEST_F(SceneTest, BlitsRunTheChosenPassWithTheMaterialsParameters) {
  Camera& c = camera();
  auto source = std::make_shared<RenderTexture>(16, 16);
  auto inverted = std::make_shared<RenderTexture>(16, 16);
  auto other = std::make_shared<RenderTexture>(8, 8);  // sampled at its own size
  auto out = std::make_shared<RenderTexture>(32, 32);  // larger: the blit covers it all
  c.set_target(source);
  c.set_background(red);
  c.render();
  c.set_target(other);
  c.set_background(Color(0, 0, 0.5f, 1));
  c.render();

  auto m = Material::from_source(two_pass, "two_pass");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pass_count(), 2);
  ASSERT_TRUE(blit(*source, *inverted, *m, 0));
  EXPECT_TRUE(near_color(inverted->read_pixels().pixel(8, 8), Color(0, 1, 1, 1)));

  m->set_color("_Tint", Color(0.5f, 0.5f, 1, 1));
  m->set_float("_Amount", 1.0f);
  m->set_texture("_Other", other);
  ASSERT_TRUE(blit(*inverted, *out, *m, 1));
  Image pic = out->read_pixels();
  for (Px p : {Px{0, 0}, Px{31, 31}, Px{16, 5}})
    EXPECT_TRUE(near_color(pic.pixel(p.x, p.y), Color(0, 0.5f, 1, 1))) << p.x << "," << p.y;

  EXPECT_FALSE(blit(*inverted, *out, *m, 2));       // no such pass
  EXPECT_FALSE(blit(*inverted, *inverted, *m, 0));  // onto itself
  EXPECT_EQ(m->get_float("_Amount"), 1.0f);
  EXPECT_EQ(m->get_vector("_Tint"), Vec4(0.5f, 0.5f, 1, 1));
  EXPECT_EQ(m->get_texture("_Other"), other);
  EXPECT_FALSE(m->get_float("_Tint"));
}

TEST_F(SceneTest, MaterialsWithoutPassesOrFilesAreRefused) {
  EXPECT_EQ(Material::from_source("void main() {}"), nullptr);
  EXPECT_EQ(Material::load("no_such_shader"), nullptr);
  // A pass that does not compile fails its blit; the others still run.
  auto m = Material::from_source("#pass 0\nvoid main() { frag_color = vec4(1.0); }\n#pass 1\nnot glsl\n");
  ASSERT_TRUE(m);
  RenderTexture a(4, 4), b(4, 4);
  EXPECT_TRUE(blit(a, b, *m, 0));
  EXPECT_FALSE(blit(a, b, *m, 1));
  EXPECT_TRUE(near_color(b.read_pixels().pixel(1, 1), Color(1, 1, 1, 1)));
}

// Draws a texture over the whole screen in the GUI phase, as screen effects do.
class Overlay : public Component {
  BB_COMPONENT(Overlay)
 public:
  std::shared_ptr<Texture> texture;
  void on_gui() override {
    if (Canvas2D* c = gui_canvas()) c->draw_texture({0, 0, c->size().x, c->size().y}, *texture);
  }
};

TEST_F(SceneTest, GuiPhaseDrawsATextureOverTheCameras) {
  Camera& main = camera();
  main.set_background(blue);
  Camera& effect = camera();
  effect.set_enabled(false);
  auto rt = std::make_shared<RenderTexture>(32, 32);
  effect.set_target(rt);
  effect.set_background(Color(0, 0, 0, 0));
  effect.set_culling_mask(1u << 4);
  square({0, 2.5f, 0}, red, 5.0f, 4);  // only the effect camera sees it: the top half
  effect.render();
  engine_->create_object("overlay").add_component<Overlay>().texture = rt;
  Image img = render();
  EXPECT_TRUE(near_color(img.pixel(80, 20), red));    // upright: red at the top
  EXPECT_TRUE(near_color(img.pixel(80, 100), blue));  // transparent elsewhere
}

TEST_F(SceneTest, ParticlesPlayStopAndDie) {
  camera();
  SceneObject& jet = engine_->create_object("jet");
  ParticleSystem& ps = jet.add_component<ParticleSystem>();
  ps.set_rate(60.0f);
  EXPECT_FALSE(ps.is_playing());
  ps.play();
  EXPECT_TRUE(ps.is_playing());
  engine_.frames(30);
  EXPECT_GT(ps.particle_count(), 10u);
  Image img = render();
  EXPECT_GT(changed_pixels(img, 0, 0, width, height, background), 20);
  ps.stop();
  EXPECT_FALSE(ps.is_playing());
  EXPECT_TRUE(ps.is_alive());
  engine_.frames(90);  // longer than any particle's life (at most 1.25 x 0.6 s)
  EXPECT_EQ(ps.particle_count(), 0u);
  EXPECT_FALSE(ps.is_alive());
}

TEST_F(SceneTest, ABurstComesOutAtOnceAndRespectsTheCap) {
  SceneObject& fx = engine_->create_object("boom");
  ParticleSystem& ps = fx.add_component<ParticleSystem>();
  ps.set_rate(0.0f);
  ps.emit(500);
  EXPECT_EQ(ps.particle_count(), 200u);  // the default cap
}

TEST_F(SceneTest, WholeSceneIsOneDrawCallPerCamera) {
  camera();
  for (int i = 0; i < 50; ++i) square({static_cast<float>(i % 10) - 5, static_cast<float>(i / 10) - 2, 0}, red, 0.5f);
  SceneObject& fx = engine_->create_object("fx");
  fx.add_component<ParticleSystem>().emit(20);
  render();
  EXPECT_EQ(graphics_->stats().draw_calls, 1);
  EXPECT_EQ(graphics_->stats().quads, 70);
}

}  // namespace
}  // namespace bb::test

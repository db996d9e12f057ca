// Frames that change nothing on the screen are not drawn again: a still scene keeps the picture it
// was drawn with (and can still be read back), every kind of change on screen is drawn with the
// same picture as a context that draws every frame, and animation keeps drawing until it ends.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/material.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/gfx/texture.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace bb::test {
namespace {

Image plain(int w, int h, Color c) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.set_pixel(x, y, c);
  return img;
}

// The GUI phase of a HUD: a line of text and two pictures in the corners.
class Hud : public Component {
  BB_COMPONENT(Hud)
 public:
  std::string text = "12";
  std::shared_ptr<Texture> image, target;
  void on_gui() override {
    Canvas2D* c = gui_canvas();
    if (!c) return;
    c->draw_text(text, {4, 4}, 16, colors::white);
    c->draw_texture({120, 4, 32, 32}, *image);
    c->draw_texture({120, 80, 32, 32}, *target);
  }
};

class UnchangedFrameTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    graphics_->set_skip_unchanged_frames(true);
    cam_ = &camera();
    sprite_ = &square({-2, 0, 0}, Color(1, 0, 0, 1), 2.0f);
    particles_ = &engine_->create_object("jet").add_component<ParticleSystem>();
    image_ = std::make_shared<ImageTexture>(plain(4, 4, Color(0, 1, 0, 1)));
    target_ = std::make_shared<RenderTexture>(8, 8);
    hud_ = &engine_->create_object("hud").add_component<Hud>();
    hud_->image = image_;
    hud_->target = target_;
  }

  bool next_frame_drawn() {
    engine_.frames(1);
    return phases_->drawn;
  }
  // Runs frames until one is not drawn (up to two seconds' worth); false when none came.
  bool settles() {
    for (int i = 0; i < 120; ++i)
      if (!next_frame_drawn()) return true;
    return false;
  }
  // The picture of the next frame as a context that draws every frame makes it.
  Image drawn_every_frame() {
    graphics_->set_skip_unchanged_frames(false);
    Image img = render();
    graphics_->set_skip_unchanged_frames(true);
    return img;
  }

  Camera* cam_ = nullptr;
  SpriteRenderer* sprite_ = nullptr;
  ParticleSystem* particles_ = nullptr;
  std::shared_ptr<ImageTexture> image_;
  std::shared_ptr<RenderTexture> target_;
  Hud* hud_ = nullptr;
};

TEST_F(UnchangedFrameTest, AStillSceneIsDrawnOnceAndKeepsItsPicture) {
  const Image first = render();
  EXPECT_TRUE(phases_->drawn);
  EXPECT_GT(changed_pixels(first, 0, 0, width, height, background), 100) << "something is on screen";
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(next_frame_drawn()) << "frame " << i;
    EXPECT_EQ(graphics_->stats().draw_calls, 0);
  }
  EXPECT_EQ(graphics_->read_screen().rgba, first.rgba) << "read back after kept frames";
}

TEST_F(UnchangedFrameTest, EveryChangeOnScreenIsDrawnAsAlways) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool animates = false;  // the pictures after it differ frame by frame
  };
  auto repainted = plain(4, 4, Color(0, 0, 1, 1));
  const Case cases[] = {
      {"sprite moved",
       [&] {
         sprite_->transform().set_position({-1, 0, 0});
       }},
      {"sprite turned", [&] { sprite_->transform().set_rotation(quat_from_z(30.0f)); }},
      {"sprite recoloured", [&] { sprite_->set_color(Color(1, 1, 0, 1)); }},
      {"sprite switched off", [&] { sprite_->set_enabled(false); }},
      {"sprite switched on", [&] { sprite_->set_enabled(true); }},
      {"camera moved",
       [&] {
         cam_->transform().set_position({0.5f, 0, -10});
       }},
      {"camera background", [&] { cam_->set_background(Color(0.2f, 0.2f, 0.2f, 1)); }},
      {"text edited", [&] { hud_->text = "13"; }},
      // The next two draw the very same quads as before: only the textures' pixels changed.
      // The old texture goes with its GL name, which the new one may well be given.
      {"image replaced by another of its size",
       [&] {
         image_ = std::make_shared<ImageTexture>(repainted);
         hud_->image = image_;
       }},
      {"render texture blitted into", [&] { blit(*image_, *target_); }},
      {"particles out", [&] { particles_->emit(3); }, true},
      {"screen resized", [&] { graphics_->set_screen_size(width - 20, height); }},
      {"screen back to size", [&] { graphics_->set_screen_size(width, height); }},
      {"screen lost (window exposed)", [&] { graphics_->invalidate_screen(); }},
  };
  render();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(settles());
    c.change();
    EXPECT_TRUE(next_frame_drawn());
    if (c.animates) continue;
    const Image got = graphics_->read_screen();
    EXPECT_EQ(got.rgba, drawn_every_frame().rgba) << "the picture a context drawing every frame makes";
  }
}

TEST_F(UnchangedFrameTest, AnimationKeepsDrawingUntilItEnds) {
  particles_->set_rate(60.0f);
  particles_->play();
  render();
  engine_.frames(5);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(next_frame_drawn()) << "playing, frame " << i;
  particles_->stop();
  engine_.frames(90);  // longer than any particle's life
  ASSERT_EQ(particles_->particle_count(), 0u);
  EXPECT_FALSE(next_frame_drawn());
}

TEST_F(UnchangedFrameTest, ACameraIntoARenderTextureEveryFrameKeepsDrawing) {
  // A minimap: its texture is drawn anew every frame, so what the screen shows of it may change.
  Camera& mini = camera();
  mini.set_target(target_);
  mini.set_depth(-1);
  render();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(next_frame_drawn()) << i;
  mini.set_enabled(false);
  render();
  EXPECT_FALSE(next_frame_drawn());
}

}  // namespace
}  // namespace bb::test

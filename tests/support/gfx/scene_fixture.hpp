#pragma once
// An engine with the graphics context taking part in its frames as the windowed back end does
// (frame start, cameras, GUI phase, canvas), on the shared offscreen window.

#include <memory>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {

class DrawPhases : public Subsystem {
 public:
  explicit DrawPhases(Graphics& g) : g_(g) {}
  void pump_events() override { g_.begin_frame(); }
  void draw_scene() override { g_.render_cameras(); }
  void present() override { drawn = g_.end_frame(); }

  bool drawn = false;  // the last frame was drawn (not found unchanged)

 private:
  Graphics& g_;
};

class SceneTest : public GfxTest {
 protected:
  static constexpr Color background{0.0f, 0.0f, 0.0f, 1.0f};

  void SetUp() override {
    GfxTest::SetUp();
    phases_ = &engine_->attach(std::make_unique<DrawPhases>(*graphics_));
  }

  // A camera at (x, y) showing `half_height` units above and below its centre.
  Camera& camera(float x = 0.0f, float y = 0.0f, float half_height = 5.0f) {
    SceneObject& o = engine_->create_object("camera");
    o.transform().set_position({x, y, -10.0f});
    Camera& c = o.add_component<Camera>();
    c.set_size(half_height);
    c.set_background(background);
    return c;
  }

  // A plain square of `side` units in one colour.
  SpriteRenderer& square(Vec3 position, Color color, float side = 1.0f, int layer = 0) {
    SceneObject& o = engine_->create_object("square");
    o.set_layer(layer);
    o.transform().set_position(position);
    SpriteRenderer& r = o.add_component<SpriteRenderer>();
    r.set_sprite("ui/white");
    r.set_size({side, side});
    r.set_color(color);
    return r;
  }

  // Runs one engine frame and reads the screen back.
  Image render() {
    engine_.frames(1);
    return graphics_->read_screen();
  }

  TestEngine engine_;
  DrawPhases* phases_ = nullptr;
};

}  // namespace bb::test

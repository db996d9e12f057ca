// Frame cost of drawing a full arena at 1920 x 1080 on the offscreen driver: 15 robots of 40
// blocks (with turrets and jet exhaust), 100 items, 300 projectiles, the floor, a minimap camera
// into a render texture and the HUD. Reports draw calls and quads per frame. The Outline pair runs
// the following-camera view with and without the outline effect around the local robot;
// BM_OutlineRatio gives the effect's cost as a ratio from frames taking turns in one arena.
//
// BB_BENCH_SCREENSHOT=file.png writes one frame of the following-camera view, to look at.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/app/window_backend.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "render/outline_system.hpp"

namespace {

using namespace bb;

// Returns the renderer so that the caller can go on to set size and tiling. The orders used below
// run from -10 for the floor to 4 for the shots.
SpriteRenderer& sprite(SceneObject& o, const char* name, int order, Color c = Color(1.0f)) {
  auto& r = o.add_component<SpriteRenderer>();
  r.set_sprite(name);
  r.set_sorting_order(order);
  r.set_color(c);
  return r;
}

// The HUD as the match draws it: texts, buttons, joysticks, minimap and scoreboard.
class Hud : public Component {
  BB_COMPONENT(Hud)
 public:
  std::shared_ptr<RenderTexture> minimap;
  void on_gui() override {
    Canvas2D* c = gui_canvas();
    if (!c) return;
    Vec2 s = c->size();
    const Sprite& panel = *find_sprite("ui/panel");
    const Sprite& button = *find_sprite("ui/button");
    Color glass(0.08f, 0.1f, 0.14f, 0.7f);
    c->draw_nine_slice({24, 24, 300, 120}, panel, glass);
    c->draw_text("Score 1280", {44, 38}, 32, Color(1, 0.85f, 0.3f, 1));
    c->draw_text("Boxes 37", {44, 80}, 26, colors::white);
    c->draw_text("Ping 42 ms", {s.x - 200, 30}, 22, Color(0.7f, 0.9f, 1, 1));
    c->draw_nine_slice({s.x - 320, 100, 296, 560}, panel, glass);
    for (int i = 0; i < 15; ++i)
      c->draw_text("player " + std::to_string(i + 1) + "   " + std::to_string(1500 - i * 90),
                   {s.x - 300, 116 + i * 34.0f}, 22, i == 0 ? Color(1, 0.85f, 0.3f, 1) : colors::white);
    c->draw_nine_slice({s.x / 2 - 110, s.y - 110, 220, 72}, button, Color(0.95f, 0.55f, 0.2f, 1));
    c->draw_text("REBUILD", {s.x / 2 - 110, s.y - 110, 220, 72}, 30, colors::white, TextAlign::center);
    for (float x : {170.0f, s.x - 170.0f}) {
      c->draw_sprite({x - 110, s.y - 330, 220, 220}, *find_sprite("ui/ring"), Color(1, 1, 1, 0.5f));
      c->draw_sprite({x - 45, s.y - 265, 90, 90}, *find_sprite("ui/knob"), Color(1, 1, 1, 0.85f));
    }
    if (minimap) {
      c->fill_rect({20, s.y - 296 - 24, 276, 276}, Color(0, 0, 0, 0.6f));
      c->draw_texture({30, s.y - 286 - 24, 256, 256}, *minimap);
    }
  }
};

struct Arena {
  Engine engine{EngineOptions{BB_ASSETS_DIR, "", 7}};
  WindowBackend* backend = nullptr;
  Camera* main = nullptr;
  // Parallel to shot_velocity: index i means the same shot in both, so add to them together.
  std::vector<Transform*> shots;
  std::vector<Vec2> shot_velocity;
  std::vector<Transform*> turrets;
  // A fixed seed, like the engine's, so repeated runs of one build place everything alike and
  // their timings can be compared.
  std::mt19937 rng{11};

  explicit Arena(float view_half_height, std::string screenshot = "", float outline_upscale = 0.0f) {
    WindowBackendOptions o;
    o.screenshot_path = std::move(screenshot);
    o.screenshot_frame = 30;
    o.window.width = 1920;
    o.window.height = 1080;
    o.window.offscreen = true;
    o.window.hidden = true;
    o.window.vsync = false;
    o.window.frame_cap = false;  // the frame's cost, not the display's rate
    o.window.resizable = false;
    backend = &engine.attach(std::make_unique<WindowBackend>(engine, o));

    SceneObject& cam = engine.create_object("Main Camera");
    cam.set_tag("MainCamera");
    cam.transform().set_position({0, 0, -10});
    main = &cam.add_component<Camera>();
    main->set_size(view_half_height);
    main->set_background(Color(0.09f, 0.11f, 0.14f, 1));
    main->set_culling_mask(~(1u << 6));

    SceneObject& mini = engine.create_object("Minimap");
    mini.transform().set_position({0, 0, -20});
    Camera& mc = mini.add_component<Camera>();
    mc.set_size(78);
    mc.set_depth(-1);
    mc.set_background(Color(0.05f, 0.07f, 0.1f, 1));
    auto rt = std::make_shared<RenderTexture>(256, 256, 16);
    mc.set_target(rt);
    mc.set_culling_mask(~(1u << 6));

    SceneObject& floor = engine.create_object("floor");
    floor.transform().set_position({0, 0, 1});
    auto& f = sprite(floor, "arena/floor", -10);
    f.set_size({152, 152});
    f.set_tiled(true);
    for (int side = 0; side < 4; ++side) {
      SceneObject& wall = engine.create_object("wall");
      Vec2 p = side == 0 ? Vec2(0, 76) : side == 1 ? Vec2(0, -76) : side == 2 ? Vec2(76, 0) : Vec2(-76, 0);
      wall.transform().set_position({p, 0});
      auto& w = sprite(wall, "arena/wall", -5);
      w.set_size(side < 2 ? Vec2(154, 2) : Vec2(2, 154));
      w.set_tiled(true);
    }

    std::uniform_int_distribution<int> coord(-60, 59);
    const Color team[5] = {
        {1, 1, 1, 1}, {1, 0.75f, 0.75f, 1}, {0.75f, 0.9f, 1, 1}, {0.8f, 1, 0.8f, 1}, {1, 0.95f, 0.7f, 1}};
    for (int r = 0; r < 15; ++r) {
      SceneObject& robot = engine.create_object("Player");
      Vec2 at = r == 0 ? Vec2(0) : Vec2(coord(rng), coord(rng));
      robot.transform().set_position({at, 0});
      robot.transform().set_rotation(quat_from_z(static_cast<float>(r * 37)));
      sprite(robot, "block/core", 2);
      SceneObject& box = engine.create_object("box", &robot.transform());
      const int local_layer = r == 0 ? layer_index("robot") : 0;  // the local robot's layer
      robot.set_layer(local_layer);
      // 39 more blocks on a grid around the core.
      int placed = 0;
      for (int ring = 1; placed < 39; ++ring)
        for (int y = -ring; y <= ring && placed < 39; ++y)
          for (int x = -ring; x <= ring && placed < 39; ++x) {
            if (std::max(std::abs(x), std::abs(y)) != ring) continue;
            int kind = placed % 8;
            const char* name = kind < 4    ? "block/box"
                               : kind == 4 ? "block/jet"
                               : kind == 5 ? "block/gun_base"
                                           : "block/armor";
            SceneObject& b = engine.create_object(name, &box.transform());
            b.set_layer(local_layer);
            b.transform().set_local_position({static_cast<float>(x), static_cast<float>(y), 0});
            sprite(b, name, 1, team[r % 5]);
            if (kind == 4) {
              auto& ps = b.add_component<ParticleSystem>();
              ps.set_rate(24);
              ps.play();
            }
            if (kind == 5) {
              SceneObject& turret = engine.create_object("turret", &b.transform());
              turret.set_layer(local_layer);
              sprite(turret, "block/gun_turret", 3);
              turrets.push_back(&turret.transform());
            }
            ++placed;
          }
    }
    std::uniform_int_distribution<int> item_pos(-70, 69);
    std::uniform_int_distribution<int> look(0, 4);
    for (int i = 0; i < 100; ++i) {
      SceneObject& item = engine.create_object("BoxI");
      item.transform().set_position({static_cast<float>(item_pos(rng)), static_cast<float>(item_pos(rng)), 0});
      item.transform().set_rotation(quat_from_z(static_cast<float>(look(rng) * 24)));
      sprite(item, ("item/crate" + std::to_string(look(rng))).c_str(), 0);
    }
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_real_distribution<float> near_pos(-20.0f, 20.0f);
    for (int i = 0; i < 300; ++i) {
      SceneObject& shot = engine.create_object("Amm");
      float a = angle(rng);
      shot.transform().set_position({near_pos(rng), near_pos(rng), 0});
      shot.transform().set_rotation(quat_from_z(a));
      sprite(shot, i % 3 ? "shot/bullet" : "shot/shell", 4);
      shots.push_back(&shot.transform());
      shot_velocity.push_back(Vec2(std::cos(a * deg_to_rad), std::sin(a * deg_to_rad)) * 12.0f);
    }
    engine.create_object("HUD").add_component<Hud>().minimap = rt;
    if (outline_upscale > 0.0f) {
      auto& effect = cam.add_component<boxbots::OutlineSystem>();
      effect.outlineLayer = 1u << layer_index("robot");
      effect.outlineColor = Color(1.0f, 0.83f, 0.3f, 0.9f);
      effect.outlineStrength = 2.0f;
      effect.outlineSize = 2.0f;
      effect.downsampleAmount = 0;
      effect.outlineUpscale = outline_upscale;
      effect.blurMaterial = Material::load("blur");
      effect.outlineMaterial = Material::load("outline");
      // Set after the component made its textures (as a scene's fields are not): remade at this size.
      effect.UpdateRenderTextureSizes();
    }
  }

  // Moves shots and turrets first, so the frame that follows draws their new places. The fixed
  // step gives the same motion however long a frame really takes.
  void step() {
    const float dt = 1.0f / 60.0f;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      Vec3 p = shots[i]->position() + Vec3(shot_velocity[i] * dt, 0.0f);
      // A shot that leaves the square of 25 each way restarts at the centre with its old velocity,
      // so the number of shots stays at 300.
      if (std::abs(p.x) > 25 || std::abs(p.y) > 25) p = Vec3(0.0f);
      shots[i]->set_position(p);
    }
    // Turns each turret by 2 degrees a frame, a full turn in 180 frames.
    for (Transform* t : turrets) t->set_rotation(t->rotation() * quat_from_z(2.0f));
    engine.frame(dt);
  }
};

// outline_upscale 0: no outline effect.
void run(benchmark::State& state, float view_half_height, float outline_upscale = 0.0f) {
  // Building the scene and the warm-up steps stay outside the timed loop.
  Arena arena(view_half_height, "", outline_upscale);
  for (int i = 0; i < 30; ++i) arena.step();  // exhaust particles reach their steady count
  for (auto _ : state) {
    arena.step();
    // Called inside the timed loop, so its cost counts towards each measured frame.
    arena.backend->graphics().finish();
  }
  // These counters describe the last frame alone; they are not averages over the run.
  const FrameStats& s = arena.backend->last_frame_stats();
  state.counters["draw_calls"] = s.draw_calls;
  state.counters["quads"] = s.quads;
  state.counters["cameras"] = s.cameras;
  state.counters["blits"] = s.blits;
}

void BM_ArenaFollowingCamera(benchmark::State& state) { run(state, 12.0f); }
// The same half height as the minimap camera, so the floor and all four walls are in view.
void BM_ArenaWholeArenaInView(benchmark::State& state) { run(state, 78.0f); }
BENCHMARK(BM_ArenaFollowingCamera)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArenaWholeArenaInView)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Side by side: the same view without and with the outline around the local robot.
void BM_OutlineOff(benchmark::State& state) { run(state, 12.0f); }
void BM_OutlineOn(benchmark::State& state) { run(state, 12.0f, 1.0f); }
void BM_OutlineOnHalfSize(benchmark::State& state) { run(state, 12.0f, 0.5f); }
BENCHMARK(BM_OutlineOff)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OutlineOn)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OutlineOnHalfSize)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The process's CPU time, every thread (the software GL driver's too), in seconds.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The outline's cost as a ratio that a drift in the machine's load cannot tilt: one arena whose
// frames take turns without and with the effect (the argument is outlineUpscale x 100), each
// frame timed to the GPU's finish. ratio = frame with the outline / frame without, in wall time;
// cpu_ratio the same in CPU time of the whole process, which on a software GL driver is the
// drawing's work whatever else the machine runs.
void BM_OutlineRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const float upscale = static_cast<float>(state.range(0)) / 100.0f;
  Arena arena(12.0f, "", upscale);
  auto* effect = arena.main->object().get_component<boxbots::OutlineSystem>();
  for (int i = 0; i < 30; ++i) arena.step();
  clock::duration wall[2]{};
  double cpu[2]{};
  for (auto _ : state) {
    for (int with : {0, 1}) {
      effect->set_enabled(with == 1);
      const auto t0 = clock::now();
      const double c0 = process_cpu_seconds();
      arena.step();
      arena.backend->graphics().finish();
      wall[with] += clock::now() - t0;
      cpu[with] += process_cpu_seconds() - c0;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["off_ms"] = std::chrono::duration<double, std::milli>(wall[0]).count() / n;
  state.counters["on_ms"] = std::chrono::duration<double, std::milli>(wall[1]).count() / n;
  state.counters["ratio"] = static_cast<double>(wall[1].count()) / static_cast<double>(wall[0].count());
  state.counters["cpu_ratio"] = cpu[1] / cpu[0];
}
BENCHMARK(BM_OutlineRatio)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("BB_BENCH_SCREENSHOT")) {
    // Scoped to this block, so its engine is gone before the benchmarks build their own.
    Arena arena(12.0f, path);
    for (int i = 0; i < 30; ++i) arena.step();
  }
  // Takes the benchmark library's own flags out of argv before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

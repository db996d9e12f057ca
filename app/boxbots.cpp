// The game client: parses the command line, builds the engine with its subsystems, loads the
// first scene and runs the frame loop.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/app/app.hpp"
#include "platform/app/headless_backend.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"

#ifndef BB_VERSION
#define BB_VERSION "0.0.0"
#endif

namespace {

struct Options {
  std::string data_dir;
  std::string assets_dir = BB_ASSETS_DIR;
  std::string scene;
  bool headless = false;
  std::int64_t frames = -1;
  double seconds = -1;
  bool fixed_dt = false;
  std::uint64_t seed = 0;
  bool verbose = false;
};

// The scene a player lands in: the first of the game's entry scenes that exists.
std::string first_scene(bb::Engine& engine) {
  for (const char* name : {"room_start", "room_name", "room_game"})
    if (engine.scene_exists(name)) return name;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  CLI::App cli{"Boxbots: build a robot from blocks, then fight in the arena."};
  cli.set_version_flag("--version", std::string("boxbots ") + BB_VERSION);
  cli.add_option("--data-dir", opt.data_dir, "Folder for settings and saved designs")->type_name("DIR");
  cli.add_option("--assets-dir", opt.assets_dir, "Folder holding scenes/ and templates/")->type_name("DIR");
  cli.add_option("--scene", opt.scene, "Start in this scene")->type_name("NAME");
  cli.add_flag("--headless", opt.headless, "Run the same frame loop with no window");
  cli.add_option("--frames", opt.frames, "Quit after N frames")->type_name("N")->check(CLI::PositiveNumber);
  cli.add_option("--seconds", opt.seconds, "Quit after S seconds of game time")->type_name("S")->check(CLI::PositiveNumber);
  cli.add_flag("--fixed-dt", opt.fixed_dt, "Step the clock by a fixed 1/60 s per frame, as fast as possible");
  cli.add_option("--seed", opt.seed, "Seed for random numbers (0: from the clock)");
  cli.add_flag("-v,--verbose", opt.verbose, "Log debug lines too");
  CLI11_PARSE(cli, argc, argv);

  if (opt.verbose) bb::set_log_level(bb::LogLevel::debug);
  if (opt.data_dir.empty()) opt.data_dir = bb::default_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec) {
    std::fprintf(stderr, "Cannot use the data folder %s: %s\n", opt.data_dir.c_str(), ec.message().c_str());
    return 1;
  }
  if (opt.seed == 0) opt.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());

  bb::Engine engine(bb::EngineOptions{opt.assets_dir, opt.data_dir, opt.seed});
  engine.attach(std::make_unique<bb::HeadlessBackend>(engine));
  engine.attach(std::make_unique<bb::SettingsStore>(opt.data_dir));
  std::string physics_error;
  auto physics = bb::PhysicsSettings::load(opt.assets_dir + "/physics.json", &physics_error);
  if (!physics) {
    bb::log_error(physics_error);
    return 1;
  }
  engine.attach(std::make_unique<bb::PhysicsWorld>(engine, std::move(*physics)));

  const std::string scene = opt.scene.empty() ? first_scene(engine) : opt.scene;
  if (scene.empty()) {
    bb::log_error("No scene to start in under " + opt.assets_dir + "/scenes");
    return 1;
  }
  if (!engine.load_scene_now(scene)) return 1;

  bb::RunLimits limits;
  if (opt.frames > 0) limits.frames = opt.frames;
  if (opt.seconds > 0) limits.seconds = opt.seconds;
  limits.fixed_dt = opt.fixed_dt;
  bb::run_frames(engine, limits);
  return 0;
}

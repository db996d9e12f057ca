// The game in a browser page: the same client as on desktop, run from the browser's main loop
// (one engine frame per animation frame) instead of a loop of its own. The page (web/shell.js)
// mounts the data folder and passes the options of its address as arguments:
//   --server REGION=ADDRESS   ws://host:port, wss://..., host:port (the server's WebSocket port)
//                             or embedded (the room service inside the page, the default)
//   --scene NAME, --autoplay, --status-interval S, --frame-stats S, --seed N, -v

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/client_setup.hpp"
#include "design/scene_names.hpp"
#include "lobby/lobby_options.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace {

// The page learns of the first frame drawn (for its loading screen and load-time figures).
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(void, bb_first_frame, (const char* scene), {
  if (typeof Module.bbFirstFrame === "function") Module.bbFirstFrame(UTF8ToString(scene));
});
// clang-format on

struct WebGame {
  explicit WebGame(const bb::ClientOptions& options, std::uint64_t seed) : client(options, seed) {}
  bb::Client client;
  double last = 0;  // seconds, the previous frame's start
  bool drawn_once = false;
  // --frame-stats: rate and work per frame over each period.
  double stats_period = 0, stats_start = 0, work = 0, worst = 0;
  int frames = 0;
};

double now_seconds() { return emscripten_get_now() / 1000.0; }

void run_frame(void* arg) {
  auto& game = *static_cast<WebGame*>(arg);
  bb::Engine& engine = game.client.engine();
  const double start = now_seconds();
  engine.frame(static_cast<float>(start - game.last));
  game.last = start;
  const double spent = now_seconds() - start;
  if (!game.drawn_once) {
    game.drawn_once = true;
    bb_first_frame(engine.scene_name().c_str());
  }
  if (game.stats_period > 0) {
    if (game.frames == 0) game.stats_start = start;
    ++game.frames;
    game.work += spent;
    game.worst = std::max(game.worst, spent);
    if (start - game.stats_start >= game.stats_period) {
      const double seconds = start - game.stats_start;
      bb::log_info(bb::str("frame stats: fps=", static_cast<int>(game.frames / seconds + 0.5),
                           " work_ms=", static_cast<int>(game.work / game.frames * 1000.0 * 100) / 100.0,
                           " worst_ms=", static_cast<int>(game.worst * 1000.0 * 100) / 100.0));
      game.frames = 0;
      game.work = game.worst = 0;
    }
  }
  if (engine.quit_requested()) emscripten_cancel_main_loop();
}

bool positive(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && out > 0 && out < 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  bb::ClientOptions opt;
  opt.assets_dir = "/assets";
  opt.data_dir = "/data";
  opt.window.resizable = true;
  std::string scene(boxbots::scene::start);
  std::uint64_t seed = 0;
  double frame_stats = 0;
  bool autoplay = false;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    double number = 0;
    if (a == "--server" && has_value) {
      const std::string& s = args[++i];
      const auto eq = s.find('=');
      const std::string region = s.substr(0, eq);
      if (eq == std::string::npos || !bb::is_region(region) || eq + 1 == s.size()) {
        std::fprintf(stderr, "--server '%s' wants REGION=ADDRESS with a region of %s\n", s.c_str(),
                     bb::region_list().c_str());
        continue;
      }
      opt.servers[region] = s.substr(eq + 1);
    } else if (a == "--scene" && has_value) {
      scene = args[++i];
    } else if (a == "--autoplay") {
      autoplay = true;
    } else if (a == "--status-interval" && has_value && positive(args[i + 1], number)) {
      opt.status_interval = number;
      ++i;
    } else if (a == "--frame-stats" && has_value && positive(args[i + 1], number)) {
      frame_stats = number;
      ++i;
    } else if (a == "--seed" && has_value) {
      seed = std::strtoull(args[++i].c_str(), nullptr, 10);
    } else if (a == "-v" || a == "--verbose") {
      bb::set_log_level(bb::LogLevel::debug);
    } else {
      std::fprintf(stderr, "ignoring the argument '%s'\n", a.c_str());
    }
  }
  if (seed == 0) seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());

  // Lives as long as the page: the browser's loop calls back into it after main returns.
  auto* game = new WebGame(opt, seed);
  if (!game->client.ok()) return 1;
  boxbots::lobby_options().autoplay = autoplay;
  if (!game->client.engine().load_scene_now(scene)) return 1;
  game->stats_period = frame_stats;
  game->last = now_seconds();
  emscripten_set_main_loop_arg(run_frame, game, 0, 0);
  return 0;
}

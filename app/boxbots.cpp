// The game client: parses the command line, builds the engine with its subsystems, loads the
// first scene and runs the frame loop.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/assets_location.hpp"
#include "app/client_setup.hpp"
#include "design/scene_names.hpp"
#include "lobby/lobby_options.hpp"
#include "match/match_options.hpp"
#include "platform/app/app.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/net/network_client.hpp"

#ifndef BB_VERSION
#define BB_VERSION "0.0.0"
#endif

namespace {

// NaN and infinity compare false with every bound, so a plain range check lets them through.
CLI::Validator finite_positive() {
  // A CLI11 validator accepts the text by returning an empty string and refuses it by returning
  // the message to show.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double v = 0;
        if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v <= 0) return "must be a positive number";
        return {};
      },
      "", "finite positive");
}

// A number of at least `min`: NaN, infinity and values too small to run one frame with are not.
CLI::Validator finite_at_least(double min) {
  // A stream prints the bound in short form, 0.001 rather than the 0.001000 of std::to_string, for
  // the message and the help text.
  std::ostringstream bound;
  bound << min;
  return CLI::Validator(
      [min, text = bound.str()](std::string& value) -> std::string {
        double v = 0;
        // The finite test is needed beside the bound, because NaN < min is false. With min 0.001,
        // "0.0005" is refused and "0.001" passes.
        if (!CLI::detail::lexical_cast(value, v) || !std::isfinite(v) || v < min)
          return "must be a number of at least " + text;
        return {};
      },
      "", "at least " + bound.str());
}

// "REGION=HOST:PORT" or "REGION=embedded", with a region the game knows; an error text or empty.
std::string parse_server(const std::string& text, std::string& region, std::string& address) {
  // The first '=' splits the text: "eu=host:5055" gives region "eu" and address "host:5055". Both
  // outputs are filled before the later checks, so they count only when the returned text is
  // empty.
  const auto eq = text.find('=');
  if (eq == std::string::npos) return "wants REGION=HOST:PORT";
  region = text.substr(0, eq);
  address = text.substr(eq + 1);
  if (!bb::is_region(region)) return "names no region (" + bb::region_list() + ")";
  if (address == "embedded") return {};
  // The last colon starts the port, so earlier colons stay in the host. Its index is also the
  // host's length: 0 means an empty host, and the same number is held against the length limit.
  const auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return "wants HOST:PORT after '='";
  if (colon > bb::max_host_name_length)
    return "wants a host name of at most " + std::to_string(bb::max_host_name_length) + " characters";
  const std::string port_text = address.substr(colon + 1);
  unsigned port = 0;
  // from_chars skips no spaces and takes no plus sign, and it must stop exactly at the end of the
  // text, so "5055x" and an empty port are refused. A number too large for unsigned sets ec.
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535)
    return "wants a port from 1 to 65535";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  bb::ClientOptions opt;
  opt.assets_dir = bb::default_assets_dir();
  std::string scene(boxbots::scene::start);  // the start screen
  // -1 stands for "not given", here and for seconds. The option checks let only positive values
  // through, so a test for > 0 tells the two cases apart later.
  std::int64_t frames = -1;
  double seconds = -1;
  bool fixed_dt = false;
  std::uint64_t seed = 0;
  bool verbose = false;
  std::vector<std::string> servers;

  CLI::App cli{"Boxbots: build a robot from blocks, then fight in the arena."};
  cli.set_version_flag("--version", std::string("boxbots ") + BB_VERSION);
  cli.add_option("--data-dir", opt.data_dir, "Folder for settings and saved designs")->type_name("DIR");
  cli.add_option("--assets-dir", opt.assets_dir, "Folder holding scenes/ and templates/")->type_name("DIR");
  cli.add_option("--scene", scene, "Start in this scene")->type_name("NAME")->capture_default_str();
  cli.add_flag("--headless", opt.headless, "Run the same frame loop with no window");
  cli.add_flag("--fullscreen", opt.fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles; remembered)");
  cli.add_option("--width", opt.width,
                 "Window width in screen points (default: the last size, else 1280, fitted to the display)")
      ->check(CLI::Range(320, 16384));
  cli.add_option("--height", opt.height, "Window height in screen points (default: the last size, else 720)")
      ->check(CLI::Range(240, 16384));
  cli.add_option("--screenshot", opt.screenshot, "Write a PNG of the last frame (with --frames N) and quit")
      ->type_name("FILE");
  cli.add_option("--server", servers, "Point a region at a running boxbots-server, e.g. eu=host:5055 (repeatable)")
      ->type_name("REGION=HOST:PORT");
  cli.add_flag("--autoplay", opt.autoplay, "Press Play by itself whenever the lobby is ready");
  cli.add_flag("--autodrive", opt.autodrive,
               "Drive the player's robot by itself: random curves, firing (for soak runs)");
  bool autopilot = false, no_autopilot = false;
  // Kept so that --no-autopilot can exclude it: giving both is a parse error.
  auto* autopilot_on =
      cli.add_flag("--autopilot", autopilot,
                   "Let the bot driver fly the player's robot (the default with --headless and no --autodrive)");
  cli.add_flag("--no-autopilot", no_autopilot, "Leave the player's robot to the controls, also with --headless")
      ->excludes(autopilot_on);
  cli.add_option("--status-interval", opt.status_interval,
                 "Log a status line (scene, robots and their parts) every S seconds")
      ->type_name("S")
      ->check(finite_positive());
  cli.add_option("--motion-log", opt.motion_log,
                 "Record how networked robots move, own and remote, for scripts/motion-check")
      ->type_name("FILE");
  cli.add_option("--frames", frames, "Quit after N frames")->type_name("N")->check(CLI::PositiveNumber);
  cli.add_option("--seconds", seconds, "Quit after S seconds of game time")
      ->type_name("S")
      ->check(finite_at_least(0.001));
  cli.add_flag("--fixed-dt", fixed_dt, "Step the clock by a fixed 1/60 s per frame, as fast as possible");
  cli.add_option("--seed", seed, "Seed for random numbers (0: from the clock)");
  cli.add_flag("-v,--verbose", verbose, "Log debug lines too");
  // Every bad value ends with status 2, as the checks after parsing do; help and version with 0.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the message or help text and returns CLI11's own code, of which every nonzero
    // one becomes 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  // The first bad entry ends the program, and a region given twice keeps its last address.
  for (const std::string& s : servers) {
    std::string region, address;
    if (const std::string why = parse_server(s, region, address); !why.empty()) {
      std::fprintf(stderr, "--server '%s' %s\n", s.c_str(), why.c_str());
      return 2;
    }
    opt.servers[region] = address;
  }
  // Fixed-step runs go as fast as the machine draws (still with at most two frames queued).
  opt.window.frame_cap = !fixed_dt;
  opt.fast_clock = fixed_dt;
  if (!opt.screenshot.empty() && opt.headless) {
    std::fprintf(stderr,
                 "--screenshot needs a window (drop --headless; SDL_VIDEODRIVER=offscreen works with no display)\n");
    return 2;
  }
  // With --frames 90 the picture is of frame 90; without --frames it is of frame 1.
  opt.screenshot_frame = frames > 0 ? frames : 1;

  // Failures from here on end with status 1, which keeps them apart from the 2 of a refused
  // command line.
  if (const std::string why = bb::assets_problem(opt.assets_dir); !why.empty()) {
    std::fprintf(stderr, "The game's data is missing: %s (reinstall the game, or give --assets-dir)\n", why.c_str());
    return 1;
  }
  if (verbose) bb::set_log_level(bb::LogLevel::debug);
  if (opt.data_dir.empty()) opt.data_dir = bb::default_data_dir();
  std::error_code ec;
  // Must run before the Client is built, which opens its settings store in this folder. A folder
  // that already exists is no error.
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec) {
    std::fprintf(stderr, "Cannot use the data folder %s: %s\n", opt.data_dir.c_str(), ec.message().c_str());
    return 1;
  }
  // Any seed but 0 is used as given, so a run can be started again with the same one.
  if (seed == 0) seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());

  bb::Client client(opt, seed);
  // The constructor logs its reason and returns early on failure, which leaves the engine without
  // some subsystems, so this test comes before any use of it.
  if (!client.ok()) return 1;
  bb::Engine& engine = client.engine();
  // These options are set before the scene loads, so code that runs during the load already sees
  // them.
  boxbots::lobby_options().autoplay = opt.autoplay;
  // Nobody is at the controls of a headless run (unless --autodrive plays them): an idle robot
  // would be removed after a minute.
  boxbots::match_options().autopilot = !no_autopilot && (autopilot || (opt.headless && !opt.autodrive));
  // --headless alone turns on both autopilot and respawn, --headless --autodrive only respawn, and
  // --headless --no-autopilot neither.
  boxbots::match_options().respawn = boxbots::match_options().autopilot || opt.autodrive;
  // Returning from main still destroys the client, so its shut-down runs on this path too.
  if (!engine.load_scene_now(scene)) return 1;

  bb::RunLimits limits;
  // A limit that was not given keeps the default of RunLimits.
  if (frames > 0) limits.frames = frames;
  if (seconds > 0) limits.seconds = seconds;
  limits.fixed_dt = fixed_dt;
  // A window paces itself: by vsync, or by its own cap where vsync does not hold.
  if (!opt.headless) limits.max_fps = 0;
  const auto started = std::chrono::steady_clock::now();
  const std::int64_t ran = bb::run_frames(engine, limits);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Adding 0.5 before the cast rounds to the nearest: 2.36 s becomes 24 tenths and prints as 2.4.
  // The floor of 1e-3 keeps a very short run from dividing by zero.
  bb::log_info(bb::str("ran ", ran, " frames in ", static_cast<int>(wall * 10 + 0.5) / 10.0, " s (",
                       static_cast<int>(ran / std::max(wall, 1e-3) + 0.5), " a second)"));
  return 0;
}

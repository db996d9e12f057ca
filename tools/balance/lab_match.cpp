/*
 * Plays whole matches in-process and collects the lives of their robots. `run_match` stands up a
 * loopback room service and an engine, steps frames of zero length until the player's robot
 * exists, then plays a fixed number of equal frames, putting a life log on each new robot before
 * each frame. `run_matches` spreads seeds over worker threads that claim indices from a shared
 * counter and store results under a mutex, while the calling thread reports progress.
 */
#include "tools/balance/lab_match.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "design/scene_names.hpp"
#include "lobby/connect_and_join_random.hpp"
#include "match/match_options.hpp"
#include "match/player_control.hpp"
#include "platform/core/engine.hpp"
#include "platform/net/network_client.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "service/server.hpp"
#include "tools/balance/life_log.hpp"

namespace boxbots::balance {

namespace {

constexpr float frame_dt = 1.0f / 60.0f;
constexpr auto join_timeout = std::chrono::seconds(20);

// The lab plays game time hundreds of times faster than the wall clock.
bb::service::ServiceConfig lab_service() {
  bb::service::ServiceConfig c;
  c.max_peers = 4;
  return bb::service::for_fast_clock(c);
}

// A fresh data folder for the match, removed with it.
struct DataFolder {
  std::filesystem::path path;
  explicit DataFolder(std::uint64_t seed) {
    // Keeps the folders of two runs with the same seed apart.
    std::random_device entropy;
    path = std::filesystem::temp_directory_path() / bb::str("boxbots-balance-", seed, "-", std::to_string(entropy()));
    std::filesystem::create_directories(path);
  }
  ~DataFolder() {
    // The overload with an error code does not throw, as a destructor must not; a folder that
    // cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

bool has_robot() {
  const ConnectAndJoinRandom* controller = ConnectAndJoinRandom::In();
  return controller && controller->hero;
}

// Starts a life log on every robot set up since the last call.
void log_new_lives(std::vector<Life>& lives, std::uint64_t seed) {
  // Roots that already carry a log are passed over, so calling this before every frame gives each
  // robot one log, including those made again after a death.
  for (bb::SceneObject* root : bb::find_all_with_tag("Player"))
    if (root->get_component<Player_Control>() && !root->get_component<LifeLog>())
      root->add_component<LifeLog>().begin(lives, seed);
}

}  // namespace

MatchLives run_match(const LabMatch& match) {
  MatchLives out;
  MatchOptions& options = match_options();
  options.autopilot = true;
  options.respawn = true;

  // Declared before the engine and the service, so it is destroyed after both, on the early
  // returns too.
  DataFolder data(match.seed);
  bb::service::Server service(lab_service());
  // Port 0 lets the system choose a free port, read back below with service.port(), so matches
  // running at once do not compete for one.
  if (!service.start(0, "127.0.0.1")) {
    out.error = "the room service did not start: " + service.error();
    return out;
  }
  {
    // The inner block destroys the engine before service.stop(). The life logs point into
    // out.lives, which is declared outside and outlives them.
    bb::Engine engine(bb::EngineOptions{match.assets_dir, data.path.string(), match.seed});
    engine.attach(std::make_unique<bb::SettingsStore>(data.path.string()));
    std::string physics_error;
    auto physics = bb::PhysicsSettings::load(match.assets_dir + "/physics.json", &physics_error);
    if (!physics) {
      out.error = physics_error;
      return out;
    }
    engine.attach(std::make_unique<bb::PhysicsWorld>(engine, std::move(*physics)));
    bb::NetworkClientOptions net;
    // Every region leads to the same local service, whichever of them the client picks.
    for (const char* region : {"eu", "us", "asie"}) net.regions[region] = "127.0.0.1:" + std::to_string(service.port());
    engine.attach(std::make_unique<bb::NetworkClient>(engine, std::move(net)));
    engine.attach(std::make_unique<bb::UiSystem>());
    if (!engine.load_scene_now(scene::match)) {
      out.error = "the match scene did not load";
      return out;
    }

    // Connecting and joining take wall-clock time; frames of no game time wait for them.
    const auto deadline = std::chrono::steady_clock::now() + join_timeout;
    while (!has_robot()) {
      if (std::chrono::steady_clock::now() > deadline) {
        out.error = "no room was joined";
        return out;
      }
      engine.frame(0.0f);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Rounded, not truncated: frame_dt as a float is slightly above 1/60, so 40 s divides to just
    // under 2400 and would lose a frame.
    const auto frames = static_cast<long>(match.seconds / frame_dt + 0.5);
    for (long f = 0; f < frames; ++f) {
      log_new_lives(out.lives, match.seed);
      engine.frame(frame_dt);
      // A match that leaves its scene or room stops here. The lives recorded so far are kept, and
      // the error makes the at_end call below be skipped.
      if (bb::scene_name() != scene::match || !bb::NetworkClient::current().in_room()) {
        out.error = bb::str("the match ended after ", f * frame_dt, " s: left the room");
        break;
      }
    }
    if (match.at_end && out.error.empty()) match.at_end();
    // Must run while the scene still stands, as each log reads its robot's controller. Lives
    // closed here are appended after those that ended in play.
    for (bb::SceneObject* root : bb::find_all_with_tag("Player"))
      if (auto* log = root->get_component<LifeLog>()) log->close();
  }
  service.stop();
  return out;
}

std::vector<MatchLives> run_matches(const std::string& assets_dir, std::uint64_t first_seed, int count, double seconds,
                                    int jobs, const std::function<void(int)>& progress) {
  // A negative count becomes an empty result instead of a huge size.
  std::vector<MatchLives> results(static_cast<std::size_t>(std::max(count, 0)));
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  auto worker = [&] {
    // The atomic increment hands each index to one worker, which stops at the first index past the
    // end.
    for (int i = next++; i < count; i = next++) {
      MatchLives lives = run_match(LabMatch{assets_dir, first_seed + static_cast<std::uint64_t>(i), seconds, {}});
      // Taken after the match has been played, so workers wait for each other only while storing
      // results.
      const std::lock_guard<std::mutex> lock(mutex);
      results[static_cast<std::size_t>(i)] = std::move(lives);
      ++done;
      finished.notify_one();
    }
  };
  std::vector<std::thread> threads;
  // No more threads than matches: 8 jobs for 3 matches start 3 threads.
  for (int j = 0; j < std::clamp(jobs, 1, std::max(count, 1)); ++j) threads.emplace_back(worker);
  for (int reported = 0; reported < count;) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done > reported; });
    // Catches up with all matches finished so far, so the reported number can jump, say from 3 to
    // 5; the last report is still `count`.
    reported = done;
    // Released before the callback, so a slow one does not hold up the workers.
    lock.unlock();
    if (progress) progress(reported);
  }
  // The workers use this function's locals by reference and must end before it returns.
  for (std::thread& t : threads) t.join();
  return results;
}

}  // namespace boxbots::balance

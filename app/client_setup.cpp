#include "app/client_setup.hpp"

#include <SDL.h>

#include <stdexcept>

#include "app/status_report.hpp"
#include "design/settings_keys.hpp"
#include "platform/ads/ads_subsystem.hpp"
#include "platform/app/headless_backend.hpp"
#include "platform/app/window_backend.hpp"
#include "platform/audio/audio_subsystem.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/auto_driver.hpp"
#include "platform/input/input_subsystem.hpp"
#include "platform/net/network_client.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"
#ifdef __EMSCRIPTEN__
#include "service/local_host.hpp"
#else
#include "service/server.hpp"
#endif

namespace bb {
namespace {

// Hands the window's events to the input module (which knows nothing of windows).
class InputFeed : public SdlEventSink {
 public:
  explicit InputFeed(InputSubsystem& input) : input_(input) {}
  void on_sdl_event(const SDL_Event& event) override { input_.handle_event(event); }

 private:
  InputSubsystem& input_;
};

constexpr const char* regions[] = {"eu", "us", "asie"};

#ifndef __EMSCRIPTEN__
// The window's size and mode: the command line, else what the settings remember (held to the
// rows' ranges), else the window's defaults.
void remembered_window(SettingsStore& store, const ClientOptions& opt, WindowOptions& out) {
  namespace keys = boxbots::settings_keys;
  const std::int32_t w = keys::window_width.read(store), h = keys::window_height.read(store);
  if (w != keys::window_width.default_value && h != keys::window_height.default_value) {
    out.width = w;
    out.height = h;
  }
  if (opt.width > 0) out.width = opt.width;
  if (opt.height > 0) out.height = opt.height;
  out.fullscreen = opt.fullscreen || keys::fullscreen.read(store);
}
#endif

}  // namespace

bool is_region(std::string_view name) {
  for (const char* region : regions)
    if (name == region) return true;
  return false;
}

std::string region_list() {
  std::string out;
  for (const char* region : regions) out += (out.empty() ? "" : ", ") + std::string(region);
  return out;
}

struct Client::Impl {
  // Declared first, destroyed last: the embedded service outlives every client of it. In the
  // browser it runs in the page with no transport (there is no socket to serve on).
#ifdef __EMSCRIPTEN__
  std::shared_ptr<service::LocalHost> embedded;
#else
  std::shared_ptr<service::Server> embedded;
#endif
  std::unique_ptr<Engine> engine;
  std::unique_ptr<InputFeed> feed;
  WindowBackend* window = nullptr;
  SettingsStore* store = nullptr;
};

Client::Client(const ClientOptions& opt, std::uint64_t seed) : impl_(std::make_unique<Impl>()) {
  impl_->engine = std::make_unique<Engine>(EngineOptions{opt.assets_dir, opt.data_dir, seed});
  Engine& engine = *impl_->engine;

  // The store first: the window opens at the size and mode it remembers. The store takes no part
  // in the frame, so its place among the subsystems changes nothing there.
  auto& store = engine.attach(SubsystemSlot::store, std::make_unique<SettingsStore>(opt.data_dir));
  impl_->store = &store;

  // Phase 1 order: the window pumps events into input, then the UI routes them.
  if (opt.headless) {
    engine.attach(SubsystemSlot::backend, std::make_unique<HeadlessBackend>(engine));
  } else {
    WindowBackendOptions w;
    w.window = opt.window;
#ifndef __EMSCRIPTEN__  // a page gives the canvas its size
    remembered_window(store, opt, w.window);
#endif
    w.screenshot_path = opt.screenshot;
    w.screenshot_frame = opt.screenshot_frame;
    w.quit_after_screenshot = !opt.screenshot.empty();
    try {
      impl_->window = &engine.attach(SubsystemSlot::backend, std::make_unique<WindowBackend>(engine, w));
    } catch (const std::runtime_error& e) {
      log_error(std::string("Cannot open the game window: ") + e.what() +
                " (run with --headless, or set SDL_VIDEODRIVER=offscreen for no display)");
      return;
    }
  }
  auto& input = engine.attach(SubsystemSlot::input, std::make_unique<InputSubsystem>());
  if (opt.autodrive) engine.attach(SubsystemSlot::input_driver, std::make_unique<AutoDriver>(input, seed ^ 0x5eed));
  if (impl_->window) {
    impl_->feed = std::make_unique<InputFeed>(input);
    Window& win = impl_->window->window();
    win.add_event_sink(impl_->feed.get());
    input.input().set_screen_size(Vec2(static_cast<float>(win.pixel_width()) / win.pixel_scale(),
                                       static_cast<float>(win.pixel_height()) / win.pixel_scale()),
                                  Vec2(static_cast<float>(win.pixel_width()), static_cast<float>(win.pixel_height())));
  }

  // The player's settings apply from the first frame.
  input.input().bindings().load(store);
  Canvas::set_user_scale(boxbots::settings_keys::ui_scale.read(store));

  std::string physics_error;
  auto physics = PhysicsSettings::load(opt.assets_dir + "/physics.json", &physics_error);
  if (!physics) {
    log_error(physics_error);
    return;
  }
  engine.attach(SubsystemSlot::physics, std::make_unique<PhysicsWorld>(engine, std::move(*physics)));

  // Regions: the command line, else an address kept in settings ("address_eu", ...), else the
  // service inside this process.
  NetworkClientOptions net;
  // An attempt that gets no answer ends after 4 to 8 s: long enough for a distant server, short
  // enough that a player is not left looking at "Connecting".
  net.connect_timeout_ms = 4000;
  for (const char* region : regions) {
    std::string address = boxbots::settings_keys::address.read(store, region);
    if (auto it = opt.servers.find(region); it != opt.servers.end()) address = it->second;
    net.regions[region] = address.empty() ? "embedded" : address;
  }
  for (const auto& [region, address] : opt.servers) net.regions[region] = address;
  net.motion_log = opt.motion_log;
#ifdef __EMSCRIPTEN__
  net.open_embedded_pipe = [impl = impl_.get()]() -> std::shared_ptr<net::LocalPipe> {
    if (!impl->embedded) {
      service::ServiceConfig config;
      config.max_peers = 64;
      impl->embedded = std::make_shared<service::LocalHost>(config);
    }
    return impl->embedded->open();
  };
#else
  net.start_embedded_service = [impl = impl_.get(), fast_clock = opt.fast_clock]() -> std::string {
    if (!impl->embedded) {
      service::ServiceConfig config;
      config.bind = "127.0.0.1";
      config.port = 0;
      config.max_peers = 64;
      impl->embedded = std::make_shared<service::Server>(fast_clock ? service::for_fast_clock(config) : config);
    }
    if (!impl->embedded->running() && !impl->embedded->start(0, "127.0.0.1")) {
      log_error("Cannot start the built-in room service: " + impl->embedded->error());
      return {};
    }
    return "127.0.0.1:" + std::to_string(impl->embedded->port());
  };
#endif
  engine.attach(SubsystemSlot::network, std::make_unique<NetworkClient>(engine, std::move(net)));
  engine.attach(SubsystemSlot::ui, std::make_unique<UiSystem>());
  engine.attach(SubsystemSlot::ads, std::make_unique<AdsSubsystem>());
  // Sound with the window only: headless runs (servers, tests, bots) open no audio device.
  if (impl_->window) engine.attach(SubsystemSlot::audio, std::make_unique<AudioSubsystem>(&store));
  if (opt.status_interval > 0)
    engine.attach(SubsystemSlot::status, std::make_unique<StatusReport>(opt.status_interval));
  ok_ = true;
}

Client::~Client() {
#ifndef __EMSCRIPTEN__
  const bool keep_window = impl_->window != nullptr;
#else
  const bool keep_window = false;  // the page sizes the canvas
#endif
  if (keep_window) {
    // The next start opens the window as the player left it.
    Window& win = impl_->window->window();
    SettingsStore& store = *impl_->store;
    SettingsStore::Batch batch(store);  // one disk sync for the three, and never half of them
    if (!win.fullscreen()) {
      const WindowSize size = win.size();
      boxbots::settings_keys::window_width.write(store, size.width);
      boxbots::settings_keys::window_height.write(store, size.height);
    }
    boxbots::settings_keys::fullscreen.write(store, win.fullscreen());
  }
  if (impl_->window && impl_->feed) impl_->window->window().remove_event_sink(impl_->feed.get());
  impl_->engine.reset();
#ifndef __EMSCRIPTEN__
  if (impl_->embedded) impl_->embedded->stop();
#endif
}

Engine& Client::engine() { return *impl_->engine; }

}  // namespace bb

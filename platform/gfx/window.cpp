#include "platform/gfx/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
// Frame pacing:
#include <chrono>
#include <deque>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/gfx/internal/gl.hpp"

namespace bb {
namespace {

using Clock = std::chrono::steady_clock;

// Frames the driver may hold queued after a present: the one just shown and the one before.
constexpr std::size_t max_frames_in_flight = 2;
// A fence that has not signalled after this long is given up (a stuck driver must not stop the game
// from ending); its frame is not counted as drawn.
constexpr auto longest_fence_wait = std::chrono::seconds(2);
// Vsync is judged over this many presents; it holds unless frames come faster than the refresh
// rate by this factor.
constexpr int vsync_probe_frames = 30;
constexpr double vsync_slack = 1.25;

// The refresh rate of the display the window is on, frames a second.
float display_refresh_rate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 20)
    return static_cast<float>(mode.refresh_rate);
  return 60.0f;
}

thread_local Window* thread_window = nullptr;  // see current_window()

// How often wait_for_event looks for events where SDL cannot block.
constexpr auto event_look_interval = std::chrono::milliseconds(125);

// Whether SDL's event wait really sleeps: only drivers with a wake-up mechanism do, and only
// while no joystick asks to be polled; otherwise SDL polls every millisecond.
bool sdl_wait_blocks() {
  const char* name = SDL_GetCurrentVideoDriver();
  if (!name) return false;
  const std::string_view driver(name);
  const bool can_block = driver == "x11" || driver == "wayland" || driver == "windows" || driver == "cocoa";
  return can_block && SDL_NumJoysticks() <= 0;
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::vector<SdlEventSink*> sinks;
  bool fullscreen = false;
  bool minimized = false;  // minimised, hidden or in the background
  bool controllers = false;
  int last_w = 0, last_h = 0;

  std::deque<GLsync> in_flight;  // oldest first
  PresentStats stats;
  Clock::duration cap_period{};
  Clock::time_point next_slot{};    // when capped: the earliest time the next present returns;
                                    // else when the last present returned
  bool vsync_asked = false;         // a swap interval is set (vsync may pace the presents)
  Clock::time_point probe_start{};  // when not capped: start of the current vsync measurement
  int probe_frames = 0;
  bool frame_cap = true;

  // Counts the queued frames the driver has finished, then waits while too many are queued.
  void retire_frames();
  void pace();
  // Reports a change only: SDL may say "hidden" and "minimised" for one minimise.
  void set_minimized(bool now, std::vector<WindowEvent>& out) {
    if (now != minimized) out.push_back(now ? WindowEvent::minimized : WindowEvent::restored);
    minimized = now;
  }
};

void Window::Impl::retire_frames() {
  while (!in_flight.empty()) {
    const GLenum status = glClientWaitSync(in_flight.front(), 0, 0);
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) break;
    glDeleteSync(in_flight.front());
    in_flight.pop_front();
    ++stats.drawn;
  }
  while (in_flight.size() > max_frames_in_flight) {
    GLsync oldest = in_flight.front();
    const auto give_up = Clock::now() + longest_fence_wait;
    GLenum status = GL_TIMEOUT_EXPIRED;
    // Waited in slices so that a wait the driver cuts short is simply resumed.
    while (status == GL_TIMEOUT_EXPIRED && Clock::now() < give_up)
      status = glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);  // 0.1 s in ns
    if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
      ++stats.drawn;
    else
      log_warn("the GL driver did not finish a frame in time; going on without it");
    glDeleteSync(oldest);
    in_flight.pop_front();
  }
}

void Window::Impl::pace() {
  if (!frame_cap) return;
  const auto now = Clock::now();
  if (!stats.capped) {
    if (probe_frames == 0) probe_start = now;
    if (++probe_frames <= vsync_probe_frames) return;
    const double seconds = std::chrono::duration<double>(now - probe_start).count();
    const double fps = vsync_probe_frames / std::max(seconds, 1e-6);
    probe_frames = 0;
    if (fps <= stats.cap_fps * vsync_slack) return;
    stats.capped = true;
    next_slot = now;
    log_info(str("vsync does not pace the frames (", static_cast<int>(fps), " a second): capping at ",
                 static_cast<int>(stats.cap_fps)));
  }
  next_slot += cap_period;
  // After a slow frame start again from now rather than hurrying to catch up.
  if (next_slot < now) next_slot = now;
  std::this_thread::sleep_until(next_slot);
}

Window::Window(const WindowOptions& options) : impl_(std::make_unique<Impl>()) {
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // A click that brings the window to the front is also a click on what lies under it, as in
  // any other application: without this SDL swallows the first press on an unfocused window.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  // With no display SDL falls back to a driver that shows nothing; a player would see a game
  // that runs invisibly. Only take such a driver when it was asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool invisible = driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
  if (invisible && !options.offscreen && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("no display found");
  }
  // Controllers are optional: the offscreen driver may run where there is no joystick support.
  impl_->controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);

  // A window larger than the display opens with its title bar off screen: shrink it to fit.
  WindowSize size{options.width, options.height};
#ifndef __EMSCRIPTEN__  // in a page the canvas takes the size the page gives it
  SDL_Rect usable{};
  if (!invisible && SDL_GetDisplayUsableBounds(0, &usable) == 0) size = fit_to_area(size, {usable.w, usable.h});
#endif

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(1, size.width), std::max(1, size.height), flags);
  if (!impl_->window) {
    std::string message = SDL_GetError();
    if (impl_->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot open the window: " + message);
  }
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (!impl_->context) {
    std::string message = SDL_GetError();
    SDL_DestroyWindow(impl_->window);
    if (impl_->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot make a GL ES 3 context: " + message);
  }
  SDL_GL_MakeCurrent(impl_->window, impl_->context);
#ifdef __EMSCRIPTEN__
  // The browser runs each frame from its own loop at the display's rate: nothing to pace here.
  impl_->frame_cap = false;
#else
  // Adaptive vsync first, then plain vsync; drivers without either simply run unthrottled.
  if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  impl_->frame_cap = options.frame_cap;
  impl_->vsync_asked = SDL_GL_GetSwapInterval() != 0;
#endif
  impl_->stats.cap_fps = display_refresh_rate(impl_->window);
  impl_->cap_period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / impl_->stats.cap_fps));
  if (options.frame_cap && SDL_GL_GetSwapInterval() == 0) {
    impl_->stats.capped = true;
    impl_->next_slot = Clock::now();
  }
  impl_->fullscreen = options.fullscreen;
  SDL_GL_GetDrawableSize(impl_->window, &impl_->last_w, &impl_->last_h);
  if (!thread_window) thread_window = this;
}

Window* current_window() { return thread_window; }

Window::~Window() {
  if (thread_window == this) thread_window = nullptr;
  // At most two frames are still queued; their fences go with the context.
  make_current();
  for (GLsync fence : impl_->in_flight) glDeleteSync(fence);
  SDL_GL_DeleteContext(impl_->context);
  SDL_DestroyWindow(impl_->window);
  if (impl_->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::pixel_width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return std::max(1, w);
}

int Window::pixel_height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return std::max(1, h);
}

float Window::pixel_scale() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return w > 0 ? static_cast<float>(pixel_width()) / static_cast<float>(w) : 1.0f;
}

WindowSize fit_to_area(WindowSize wanted, WindowSize area) {
  if (wanted.width <= 0 || wanted.height <= 0 || area.width <= 0 || area.height <= 0) return wanted;
  // Room for the window's frame and title bar.
  const double room_w = area.width * 0.92, room_h = area.height * 0.88;
  const double scale = std::min({1.0, room_w / wanted.width, room_h / wanted.height});
  WindowSize out{static_cast<int>(std::lround(wanted.width * scale)),
                 static_cast<int>(std::lround(wanted.height * scale))};
  out.width = std::max(out.width, std::min(320, wanted.width));
  out.height = std::max(out.height, std::min(240, wanted.height));
  return out;
}

WindowSize Window::size() const {
  WindowSize s;
  SDL_GetWindowSize(impl_->window, &s.width, &s.height);
  return s;
}

bool Window::fullscreen() const { return impl_->fullscreen; }

void Window::set_fullscreen(bool on) {
  if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    impl_->fullscreen = on;
  else
    log_warn(std::string("cannot change fullscreen: ") + SDL_GetError());
}

void Window::add_event_sink(SdlEventSink* sink) {
  if (sink && std::find(impl_->sinks.begin(), impl_->sinks.end(), sink) == impl_->sinks.end())
    impl_->sinks.push_back(sink);
}

void Window::remove_event_sink(SdlEventSink* sink) { std::erase(impl_->sinks, sink); }

std::vector<WindowEvent> Window::pump_events() {
  std::vector<WindowEvent> out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // A copy of the list: a sink may remove itself while it handles an event.
    std::vector<SdlEventSink*> sinks = impl_->sinks;
    for (SdlEventSink* s : sinks) s->on_sdl_event(e);
    switch (e.type) {
      case SDL_QUIT: out.push_back(WindowEvent::close_requested); break;
      case SDL_APP_WILLENTERBACKGROUND: impl_->set_minimized(true, out); break;
      case SDL_APP_DIDENTERFOREGROUND: impl_->set_minimized(false, out); break;
      case SDL_KEYDOWN:
        if (!e.key.repeat &&
            (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))))
          set_fullscreen(!impl_->fullscreen);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.push_back(WindowEvent::close_requested); break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: impl_->set_minimized(true, out); break;
          case SDL_WINDOWEVENT_RESTORED:  // also after maximised: no change then
          case SDL_WINDOWEVENT_SHOWN: impl_->set_minimized(false, out); break;
          case SDL_WINDOWEVENT_EXPOSED: out.push_back(WindowEvent::exposed); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(WindowEvent::focus_gained); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(WindowEvent::focus_lost); break;
          default: break;
        }
        break;
      default: break;
    }
  }
  int w = pixel_width(), h = pixel_height();
  if (w != impl_->last_w || h != impl_->last_h) {
    impl_->last_w = w;
    impl_->last_h = h;
    out.push_back(WindowEvent::resized);
  }
  return out;
}

void Window::wait_for_event(double seconds) {
  if (!(seconds > 0.0)) return;
  if (sdl_wait_blocks()) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000.0)));
    return;
  }
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    const auto now = Clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, event_look_interval));
  }
}

void Window::present() {
  SDL_GL_SwapWindow(impl_->window);
  ++impl_->stats.presented;
#ifdef __EMSCRIPTEN__
  // The browser shows the frame when the loop's callback returns and queues no more: WebGL has
  // no fence to wait on, and the loop is paced by the browser.
  ++impl_->stats.drawn;
  return;
#endif
  if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) impl_->in_flight.push_back(fence);
  impl_->retire_frames();
  impl_->pace();
  if (!impl_->stats.capped) impl_->next_slot = Clock::now();
}

void Window::keep_frame() {
  Impl& m = *impl_;
  ++m.stats.unchanged;
  // Vsync is judged over presents that follow one another.
  m.probe_frames = 0;
  // Where neither the cap nor vsync would hold the rate (the browser's loop, benchmarks), there
  // is nothing to wait for.
  if (!m.frame_cap && !m.vsync_asked) return;
  const auto now = Clock::now();
  m.next_slot += m.cap_period;
  if (m.next_slot < now) m.next_slot = now;
  std::this_thread::sleep_until(m.next_slot);
}

const PresentStats& Window::present_stats() const { return impl_->stats; }

void Window::make_current() { SDL_GL_MakeCurrent(impl_->window, impl_->context); }

}  // namespace bb

#pragma once
// The application window and its OpenGL ES 3 context, over SDL2.
//
// The same code runs on a desktop, under Xvfb, and on SDL's "offscreen" video driver (no display;
// chosen with WindowOptions::offscreen or SDL_VIDEODRIVER=offscreen), which still gives a real
// GL ES context whose pixels can be read back.
//
// Events: pump_events() takes every pending SDL event and first hands it, unchanged and in order,
// to each registered SdlEventSink (the input and UI modules consume keys, mouse, touch, text and
// controller events this way), then acts on the window's own ones: F11 and Alt+Enter toggle
// fullscreen, size changes update the drawable size, and closing, minimising, restoring and focus
// changes come back as WindowEvents for the back end to deliver to the engine. Hiding counts as
// minimising: either way nothing of the window is on screen.
//
// Frames in flight: present() lets at most two frames be queued in the GL driver (it waits on the
// fence of the frame two presents back), so a slow driver makes the game slower, never further
// behind: the rate frames are presented is the rate they are drawn, and closing never waits on a
// long queue.
//
// Frame cap: with vsync off, or asked for but not pacing the swaps (measured over each second of
// frames: virtual machines, remote desktops, software GL), present() sleeps to hold the display's
// refresh rate (60 when the display does not say), unless WindowOptions::frame_cap is off.
//
// Units: window size in screen points; drawable size in pixels (larger on high-DPI screens).
// Mouse and touch events arrive from SDL in points from the top-left; multiply by pixel_scale()
// to get drawable pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace bb {

struct WindowOptions {
  std::string title = "Boxbots";
  int width = 1280;  // screen points; shrunk to fit the display's usable area (see fit_to_area)
  int height = 720;
  bool fullscreen = false;  // desktop-sized borderless fullscreen
  bool vsync = true;
  bool frame_cap = true;   // sleep to hold the display's rate where vsync does not (see above)
  bool offscreen = false;  // use SDL's offscreen driver (no display)
  bool resizable = true;
  bool hidden = false;  // do not show the window (tests)
};

// Receives every SDL event pumped by the window. Sinks are not owned; remove a sink before it is
// destroyed. Called on the thread that pumps, during the frame's event phase.
class SdlEventSink {
 public:
  virtual ~SdlEventSink() = default;
  virtual void on_sdl_event(const SDL_Event& event) = 0;
};

// The largest size of the same shape as `wanted` that leaves a margin inside `area` (a display's
// usable area, screen points), never larger than `wanted` and never below 320 x 240.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize fit_to_area(WindowSize wanted, WindowSize area);

enum class WindowEvent {
  close_requested,  // window closed or the application asked to quit
  minimized,        // also: hidden, or moved to the background on phones
  restored,         // back from minimised / hidden / background
  focus_gained,
  focus_lost,
  resized,  // the drawable size changed
  exposed,  // the window's picture must be drawn again (uncovered, shown again)
};

// What present() has seen since the window opened.
struct PresentStats {
  std::int64_t presented = 0;  // frames shown
  std::int64_t drawn = 0;      // of those, frames the GL driver has reported finished
  std::int64_t unchanged = 0;  // frames that kept the picture on screen (keep_frame)
  bool capped = false;         // present() sleeps to hold cap_fps
  float cap_fps = 0;           // the cap, frames a second
};

class Window {
 public:
  // Opens the window and makes its GL ES 3 context current on this thread; throws
  // std::runtime_error with SDL's message when either cannot be made.
  explicit Window(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int pixel_width() const;  // drawable, pixels
  int pixel_height() const;
  float pixel_scale() const;  // drawable pixels per screen point

  // The window's size in screen points (outside fullscreen: what the player last sized it to).
  WindowSize size() const;

  bool fullscreen() const;
  void set_fullscreen(bool on);

  void add_event_sink(SdlEventSink* sink);
  void remove_event_sink(SdlEventSink* sink);

  // Handles every pending event (see the top of this file) and returns the window's own events.
  std::vector<WindowEvent> pump_events();
  // Blocks until an event is waiting (it stays queued for pump_events) or `seconds` have passed.
  // Where SDL cannot block for this driver (no display) or while a controller is plugged in (it
  // would poll every millisecond), looks every 0.125 s instead.
  void wait_for_event(double seconds);
  // Shows the frame drawn since the last call; waits while more than two frames are queued, and
  // sleeps when the frame cap applies (see the top of this file).
  void present();
  // For a frame that changed nothing on screen: swaps nothing, so the picture shown stays, and
  // takes as long as a present would (the display's refresh period where the frame cap or vsync
  // applies), so a loop of such frames runs at the display's rate rather than spinning.
  void keep_frame();
  const PresentStats& present_stats() const;
  // Makes this window's GL context the thread's current one again (after another window's).
  void make_current();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The thread's window (the first one opened on it and still open), or null: headless runs have
// none. Settings screens reach fullscreen through it.
Window* current_window();

}  // namespace bb

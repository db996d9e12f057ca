#pragma once
// The windowed back end: owns the window, its GL ES context and the graphics context, and takes
// part in the frame as a subsystem:
//   pump_events  (1)  starts the frame's drawing, pumps SDL events (forwarded first to the
//                     registered SdlEventSinks, see window.hpp) and delivers close as quit,
//                     minimise / restore as pause / resume, and focus changes;
//   draw_scene   (7)  draws the scene's cameras;
//   present      (7)  after the GUI phase and the UI: draws the frame, takes the screenshot
//                     when its frame has come, and shows the frame. A frame in which nothing on
//                     screen changed (see graphics.hpp) is neither drawn nor shown: the window
//                     keeps its picture and the frame takes a refresh period (Window::keep_frame).
//                     The window's own events that lose its picture (exposed, restored, resized)
//                     and the screenshot's frame are always drawn.
// While the engine is paused (minimised or hidden) it starts no drawing, and between frames the
// loop waits on the window's events (wait_for_events).
// Attach it first, so that every other subsystem's drawing lands inside its frame.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/subsystem.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/window.hpp"

namespace bb {

class Engine;

struct WindowBackendOptions {
  WindowOptions window;
  std::string screenshot_path;         // empty: none
  std::int64_t screenshot_frame = 1;   // engine frame number (the first frame is 1)
  bool quit_after_screenshot = false;  // request quit once the picture is written
  bool skip_unchanged_frames = true;   // false: draw and present every frame
};

class WindowBackend : public Subsystem {
 public:
  // Throws std::runtime_error when the window or the GL context cannot be made.
  WindowBackend(Engine& engine, WindowBackendOptions options);
  ~WindowBackend() override;

  Window& window();
  Graphics& graphics();
  // Counts of the last frame drawn and presented.
  const FrameStats& last_frame_stats() const;
  bool screenshot_written() const;

  void pump_events() override;
  void draw_scene() override;
  void present() override;
  bool wait_for_events(double seconds) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb

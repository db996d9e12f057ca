/*
 * Connects the engine's frame to the window and its graphics context. Window events are handled
 * first, so a new size, a lost picture or a pause is known before the frame's drawing begins; the
 * cameras are then rendered, and presenting finishes the frame. The graphics context decides at
 * that last step whether anything changed, and the window is then told either to show the new
 * frame or to keep the old one. One private object holds the window, the graphics and the flags
 * for things done only once.
 */
#include "platform/app/window_backend.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/gfx/image.hpp"

namespace bb {

// The order of the members matters: the window is built from the stored options and the graphics
// from the window's pixel size. Destruction runs in reverse, so the graphics go while the window
// still exists.
struct WindowBackend::Impl {
  Engine& engine;
  WindowBackendOptions options;
  Window window;
  Graphics graphics;
  FrameStats last;
  bool screenshot_written = false;
  bool quit_delivered = false;

  Impl(Engine& e, WindowBackendOptions o)
      : engine(e),
        options(std::move(o)),
        window(options.window),
        graphics(window.pixel_width(), window.pixel_height()) {
    graphics.set_skip_unchanged_frames(options.skip_unchanged_frames);
    set_screen_pixels_per_point(window.pixel_scale());
  }
};

WindowBackend::WindowBackend(Engine& engine, WindowBackendOptions options)
    : impl_(std::make_unique<Impl>(engine, std::move(options))) {}

WindowBackend::~WindowBackend() {
  const PresentStats& s = impl_->window.present_stats();
  log_info(str("window presented ", s.presented, " frames, drawn ", s.drawn, "; ", s.unchanged,
               " unchanged frames kept the picture; frame cap ", static_cast<int>(s.cap_fps), " a second ",
               s.capped ? "in force" : "not needed"));
}

Window& WindowBackend::window() { return impl_->window; }
Graphics& WindowBackend::graphics() { return impl_->graphics; }
const FrameStats& WindowBackend::last_frame_stats() const { return impl_->last; }
bool WindowBackend::screenshot_written() const { return impl_->screenshot_written; }

void WindowBackend::pump_events() {
  Impl& m = *impl_;
  for (WindowEvent e : m.window.pump_events()) {
    switch (e) {
      case WindowEvent::close_requested:
        // The window may ask to close more than once; the engine is told only the first time.
        if (!m.quit_delivered) m.engine.deliver_quit();
        m.quit_delivered = true;
        break;
      case WindowEvent::minimized: m.engine.deliver_pause(true); break;
      case WindowEvent::restored:
        m.graphics.invalidate_screen();  // what the window showed may be gone
        m.engine.deliver_pause(false);
        break;
      case WindowEvent::exposed: m.graphics.invalidate_screen(); break;
      case WindowEvent::focus_gained: m.engine.deliver_focus(true); break;
      case WindowEvent::focus_lost: m.engine.deliver_focus(false); break;
      case WindowEvent::resized:
        m.graphics.set_screen_size(m.window.pixel_width(), m.window.pixel_height());
        set_screen_pixels_per_point(m.window.pixel_scale());  // moved to a screen of another density
        m.graphics.invalidate_screen();
        break;
    }
  }
  // Started here rather than in draw_scene so that cameras rendered on request during the
  // frame's updates (effects) are counted with it. A paused frame draws nothing (the engine
  // skips its drawing phase), so it is not started either.
  if (!m.engine.paused()) m.graphics.begin_frame();
}

void WindowBackend::draw_scene() { impl_->graphics.render_cameras(); }

void WindowBackend::present() {
  Impl& m = *impl_;
  // Compared with >= so that, if nothing was drawn at the chosen frame, the next frame that
  // reaches this point takes the picture.
  const bool screenshot_due = !m.options.screenshot_path.empty() && !m.screenshot_written &&
                              m.engine.clock().frame >= m.options.screenshot_frame;
  if (screenshot_due) m.graphics.invalidate_screen();  // read back from this frame's drawing
  if (!m.graphics.end_frame()) {
    // An unchanged frame returns before the statistics are copied, so they keep describing the
    // last frame that was drawn.
    m.window.keep_frame();
    return;
  }
  m.last = m.graphics.stats();
  // The picture is read once end_frame() has drawn this frame and before present() shows it.
  if (screenshot_due) {
    m.screenshot_written = write_png(m.options.screenshot_path, m.graphics.read_screen());
    if (m.screenshot_written) log_info(str("screenshot written to ", m.options.screenshot_path));
    if (m.options.quit_after_screenshot) m.engine.request_quit();
  }
  m.window.present();
}

bool WindowBackend::wait_for_events(double seconds) {
  // The result is true whether an event arrived or the time ran out.
  impl_->window.wait_for_event(seconds);
  return true;
}

}  // namespace bb

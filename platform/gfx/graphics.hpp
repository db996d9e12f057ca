#pragma once
// The graphics context of one thread: everything drawn through the GL ES 3 context that a Window
// made current (sprite and glyph atlases, the quad batcher, the GUI canvas, draw statistics).
//
// Constructing one makes it the thread's current context (Graphics::current()); cameras, blits,
// render textures and the GUI canvas draw through it. Without one (headless runs) drawing calls
// do nothing and textures never reach a GPU.
//
// The windowed back end drives a frame as: begin_frame(), render_cameras(), the GUI phase and the
// user interface drawing on canvas(), end_frame(), then the window presents.
//
// What lands on the screen (the cameras that draw to it and the canvas) is recorded during the
// frame and drawn by end_frame. Render textures are drawn at once (cameras with a target,
// Camera::render, blits). With set_skip_unchanged_frames on, end_frame draws nothing when the
// frame's screen passes are bit for bit those of the last frame drawn (quads, textures, clips,
// projections, clears) and no texture's pixels changed since (no render into a texture, blit,
// upload, new glyph or new storage): the screen already shows that picture. Animation, text,
// moves and colour changes all change the recorded quads, so they are drawn.

#include <memory>

#include "platform/core/math.hpp"
#include "platform/gfx/image.hpp"

namespace bb {

class Canvas2D;

struct FrameStats {
  int draw_calls = 0;  // GL draw calls issued since begin_frame (clears not counted)
  int quads = 0;       // sprites, particles, glyphs and GUI rectangles drawn
  int cameras = 0;     // camera renders
  int blits = 0;
};

class Graphics {
 public:
  // Needs a current GL ES 3 context on this thread; `width` x `height` is the screen's drawable
  // size in pixels. Throws std::runtime_error when the context cannot run the shaders.
  Graphics(int width, int height);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* current();

  // Drawable size of the screen in pixels (the default framebuffer). A new size is drawn anew.
  void set_screen_size(int width, int height);
  int screen_width() const;
  int screen_height() const;

  Canvas2D& canvas();

  // Off unless set: every frame is drawn.
  void set_skip_unchanged_frames(bool on);
  // The screen's picture was lost (the window was exposed, restored, or its back buffer is
  // to be read): the next end_frame draws whatever it holds.
  void invalidate_screen();

  void begin_frame();
  // Draws every active and enabled camera (by depth, lowest first) into its target.
  void render_cameras();
  // Records the canvas' GUI over the cameras and draws the frame's screen passes; false when it
  // drew nothing because nothing on the screen changed (see the top of this file): then there
  // is nothing new to present.
  bool end_frame();

  // Counts since begin_frame of what was drawn (an unchanged frame draws nothing on the screen).
  const FrameStats& stats() const;
  // Waits until the GPU has finished everything drawn so far (benchmarks).
  void finish();
  // Reads the screen back (rows top-down) as drawn so far, or after an unchanged frame as that
  // frame shows it.
  Image read_screen();

  struct Impl;  // shared with the drawing code of platform/gfx
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Screen size in pixels as floats: the current graphics context's drawable, or in headless runs
// the size set by set_headless_screen_size (1280 x 720 unless set), per thread.
Vec2 screen_size();
void set_headless_screen_size(Vec2 size);
// Drawable pixels per window point (above 1 on high-density screens; 1 unless set), per thread:
// what keeps sizes meant for a finger or an eye the same on every screen.
float screen_pixels_per_point();
void set_screen_pixels_per_point(float pixels);

}  // namespace bb

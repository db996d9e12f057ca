/*
 * Manages the OpenGL objects behind a texture that can be drawn into. create() is the single place
 * that builds them; gpu_texture() and bind_render_target() call it first, so storage appears on
 * first use and is rebuilt when the current context is not the one it was made in. read_pixels()
 * does not create storage and returns an empty image without it.
 */
#include "platform/gfx/render_texture.hpp"

#include <algorithm>
#include <cstring>

#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/internal/render_target.hpp"

namespace bb {

// Owns the GL names together with a watch on their context. Once that context is gone its names
// are gone too, so the destructor must not pass them to GL.
struct RenderTexture::Gpu {
  GLuint framebuffer = 0, color = 0, depth = 0;
  ContextWatch context;
  ~Gpu() {
    if (context.expired()) return;
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
  }
};

// Sizes below 1 become 1. Depth rounds up to a supported format: 8 becomes 16, and 17 or more
// becomes 24.
RenderTexture::RenderTexture(int width, int height, int depth_bits)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      depth_bits_(depth_bits <= 0    ? 0
                  : depth_bits <= 16 ? 16
                                     : 24) {}

RenderTexture::~RenderTexture() = default;

bool RenderTexture::is_created() const {
  ContextWatch now = current_context_watch();
  // When neither watch orders before the other, both refer to the same context.
  return gpu_ && !gpu_->context.expired() && !gpu_->context.owner_before(now) && !now.owner_before(gpu_->context);
}

bool RenderTexture::create() {
  if (is_created()) return true;
  ContextWatch now = current_context_watch();
  if (now.expired()) return false;
  gpu_ = std::make_unique<Gpu>();
  gpu_->context = now;
  note_texture_change();
  glGenTextures(1, &gpu_->color);
  glBindTexture(GL_TEXTURE_2D, gpu_->color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &gpu_->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu_->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu_->color, 0);
  if (depth_bits_) {
    glGenRenderbuffers(1, &gpu_->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, gpu_->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depth_bits_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, width_,
                          height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu_->depth);
  }
  // New storage starts transparent rather than with whatever the driver left in it.
  glViewport(0, 0, width_, height_);
  // glClear obeys the scissor box, so a leftover one would leave part of the new storage
  // uncleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | (depth_bits_ ? GL_DEPTH_BUFFER_BIT : 0));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void RenderTexture::release() { gpu_.reset(); }

unsigned RenderTexture::gpu_texture() { return create() ? gpu_->color : 0; }

unsigned bind_render_target(RenderTexture& t) {
  // Without a graphics context this returns 0 and leaves the current binding alone.
  if (!t.create()) return 0;
  GLuint fb = t.gpu_->framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glViewport(0, 0, t.width_, t.height_);
  return fb;
}

Image RenderTexture::read_pixels() {
  if (!is_created()) return {};
  Image img(width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu_->framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> raw(img.rgba.size());
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::size_t row = static_cast<std::size_t>(width_) * 4;
  // GL returns the bottom row first and Image wants the top one first: with height 4, image row 0
  // comes from raw row 3.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&img.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(height_ - 1 - y) * row],
                row);
  return img;
}

}  // namespace bb

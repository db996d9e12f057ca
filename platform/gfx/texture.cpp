/*
 * Keeps the image's pixels in memory and uploads them only when a texture name is asked for, again
 * whenever the current context is not the one that holds the upload.
 */
#include "platform/gfx/texture.hpp"

#include "platform/gfx/internal/graphics_impl.hpp"

namespace bb {

struct ImageTexture::Gpu {
  GLuint name = 0;
  ContextWatch context;
  ~Gpu() {
    if (name && !context.expired()) glDeleteTextures(1, &name);
  }
};

ImageTexture::ImageTexture(Image image, bool linear) : image_(std::move(image)), linear_(linear) {}
ImageTexture::~ImageTexture() = default;

unsigned ImageTexture::gpu_texture() {
  ContextWatch now = current_context_watch();
  if (now.expired() || image_.empty()) return 0;
  // Neither watch ordering before the other means both share one owner, so the same context; this
  // also holds for expired watches.
  if (!gpu_ || gpu_->context.owner_before(now) || now.owner_before(gpu_->context)) {
    gpu_ = std::make_unique<Gpu>();
    gpu_->context = now;
    glGenTextures(1, &gpu_->name);
    glBindTexture(GL_TEXTURE_2D, gpu_->name);
    // Rows are read without padding, whatever alignment was set before.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_.width, image_.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image_.rgba.data());
    GLint filter = linear_ ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is uploaded, and the default minifying filter needs mipmaps, so without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    note_texture_change();
  }
  return gpu_->name;
}

}  // namespace bb

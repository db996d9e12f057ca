#pragma once
// Textures: pictures the GPU samples. A texture is a description plus GPU storage made on first
// use in the thread's graphics context (see graphics.hpp), so textures can be made and passed
// around in headless runs, where they simply never reach a GPU.

#include <memory>

#include "platform/gfx/image.hpp"

namespace bb {

struct TextureAccess;

class Texture {
 public:
  Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  virtual ~Texture() = default;

  virtual int width() const = 0;   // pixels
  virtual int height() const = 0;  // pixels

 private:
  friend struct TextureAccess;
  // The GL texture, made (or remade) on demand in the current graphics context; 0 without one.
  virtual unsigned gpu_texture() = 0;
  // True when the texture's first row is the bottom of the picture (what a camera renders);
  // false when it is the top (uploaded images).
  virtual bool bottom_up() const = 0;
};

// A texture holding an image; `linear` picks smooth (true) or nearest-pixel sampling.
class ImageTexture final : public Texture {
 public:
  explicit ImageTexture(Image image, bool linear = true);
  ~ImageTexture() override;
  int width() const override { return image_.width; }
  int height() const override { return image_.height; }
  const Image& image() const { return image_; }

 private:
  unsigned gpu_texture() override;
  bool bottom_up() const override { return false; }
  struct Gpu;
  Image image_;
  bool linear_;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace bb

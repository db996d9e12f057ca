#pragma once
// A texture that cameras and blits draw into: a colour buffer (RGBA8, the default colour format)
// of a fixed size and optionally a depth buffer.
//
// Its GPU storage is made when something first draws into or samples it and dropped by release();
// the next use makes it again, with undefined (in practice cleared) contents.

#include <memory>

#include "platform/gfx/texture.hpp"

namespace bb {

class RenderTexture final : public Texture {
 public:
  // width, height in pixels (at least 1); depth_bits 0 (none), 16 or 24 (other values round up).
  RenderTexture(int width, int height, int depth_bits = 0);
  ~RenderTexture() override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  int depth_bits() const { return depth_bits_; }

  // Makes the GPU storage now when a graphics context exists; true when it exists afterwards.
  bool create();
  // Frees the GPU storage; the texture stays usable.
  void release();
  bool is_created() const;

  // Reads the colour buffer back (rows top-down); empty when there is no GPU storage.
  Image read_pixels();

 private:
  friend struct TextureAccess;
  friend unsigned bind_render_target(RenderTexture& t);
  unsigned gpu_texture() override;
  bool bottom_up() const override { return true; }
  struct Gpu;
  int width_;
  int height_;
  int depth_bits_;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace bb

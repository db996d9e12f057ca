#pragma once
// A picture in memory: 8-bit RGBA pixels, rows from the top down. Screenshots, generated sprite
// art and anything uploaded to the GPU pass through this type.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  // Pixel at (x, y) from the top-left, components 0..1. Out of range reads as transparent black.
  Color pixel(int x, int y) const;
  void set_pixel(int x, int y, Color c);
};

// Writes a PNG; false (with an error logged) when the file cannot be written.
bool write_png(const std::string& path, const Image& image);
// Reads a PNG (or any format the decoder knows); an empty image when it cannot.
Image read_image(const std::string& path);

}  // namespace bb

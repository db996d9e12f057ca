/*
 * Converts between an Image's bytes and float colours, and moves pictures to and from files
 * through the stb libraries, keeping four channels per pixel.
 */
#include "platform/gfx/image.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>

#include "platform/core/log.hpp"

namespace bb {

namespace {
// Adding 0.5 before the cut rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0.0f, 0.0f, 0.0f, 0.0f};
  // Widened before multiplying so large pictures don't overflow int. With width 4, pixel (1, 2)
  // starts at byte (2 * 4 + 1) * 4 = 36.
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Image::set_pixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b), p[3] = to_byte(c.a);
}

bool write_png(const std::string& path, const Image& image) {
  if (image.empty() ||
      !stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    log_error(str("cannot write the picture ", path));
    return false;
  }
  return true;
}

Image read_image(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the buffer exactly as long as img.rgba, which the copy relies on.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return {};
  Image img(w, h);
  std::copy(data, data + img.rgba.size(), img.rgba.begin());
  stbi_image_free(data);
  return img;
}

}  // namespace bb

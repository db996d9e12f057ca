#pragma once
// The generated sprite atlas. Private to platform/gfx.

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/image.hpp"
#include "platform/gfx/sprite.hpp"

namespace bb {

// One picture of the atlas: its size in pixels, nine-slice edges and the code that paints it.
struct SpriteArt {
  std::string name;
  int width;
  int height;
  Insets border;
  std::function<void(Image&)> paint;
  float pixels_per_unit = 64.0f;
};

// Every sprite the game draws, in one palette (sprite_art.cpp).
std::vector<SpriteArt> sprite_art();

// The atlas picture holding every sprite of the catalogue (built once per process).
const Image& sprite_atlas_image();

}  // namespace bb

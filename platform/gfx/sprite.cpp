#include "platform/gfx/sprite.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/gfx/internal/sprite_atlas.hpp"

namespace bb {

namespace {

constexpr int atlas_size = 1024;
constexpr int padding = 2;  // edge pixels repeated around each sprite so that filtering never bleeds

struct Catalogue {
  Image atlas{atlas_size, atlas_size};
  std::map<std::string, Sprite, std::less<>> sprites;
};

// Copies `img` to (x, y) of the atlas and repeats its border pixels into the padding.
void blit_padded(Image& atlas, const Image& img, int x, int y) {
  for (int j = -padding; j < img.height + padding; ++j)
    for (int i = -padding; i < img.width + padding; ++i) {
      int si = std::clamp(i, 0, img.width - 1), sj = std::clamp(j, 0, img.height - 1);
      const std::uint8_t* s = &img.rgba[(static_cast<std::size_t>(sj) * img.width + si) * 4];
      std::uint8_t* d = &atlas.rgba[(static_cast<std::size_t>(y + j) * atlas.width + (x + i)) * 4];
      std::copy(s, s + 4, d);
    }
}

Catalogue build() {
  Catalogue c;
  std::vector<SpriteArt> art = sprite_art();
  // Tallest first packs shelves tightly.
  std::stable_sort(art.begin(), art.end(), [](const SpriteArt& a, const SpriteArt& b) { return a.height > b.height; });
  int x = padding, y = padding, shelf = 0;
  for (SpriteArt& a : art) {
    if (x + a.width + padding > atlas_size) {
      x = padding;
      y += shelf + 2 * padding;
      shelf = 0;
    }
    if (y + a.height + padding > atlas_size) throw std::logic_error("the sprite atlas is full");
    Image img(a.width, a.height);
    a.paint(img);
    blit_padded(c.atlas, img, x, y);
    Sprite s;
    s.name = a.name;
    float inv = 1.0f / atlas_size;
    s.uv = Rect{x * inv, y * inv, a.width * inv, a.height * inv};
    s.pixel_size = Vec2(static_cast<float>(a.width), static_cast<float>(a.height));
    s.pixels_per_unit = a.pixels_per_unit;
    s.border = a.border;
    c.sprites.emplace(a.name, std::move(s));
    x += a.width + 2 * padding;
    shelf = std::max(shelf, a.height);
  }
  return c;
}

// Immutable after it is built; built on first use by any thread.
const Catalogue& catalogue() {
  static const Catalogue c = build();
  return c;
}

}  // namespace

const Sprite* find_sprite(std::string_view name) {
  const auto& s = catalogue().sprites;
  auto it = s.find(name);
  return it == s.end() ? nullptr : &it->second;
}

const Image& sprite_atlas_image() { return catalogue().atlas; }

}  // namespace bb

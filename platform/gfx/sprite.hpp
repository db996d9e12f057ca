#pragma once
// Sprites: named pictures in the sprite atlas, drawn by sprite renderers, particles and the GUI.
//
// The atlas is generated in code (every block kind, arena items, grid cells, effects, debris and
// user-interface pieces in one palette); the catalogue exists without a GPU, so headless runs
// can name, pass and compare sprites. Sprite pointers stay valid for the life of the process.
//
// Names: "block/core", "block/box", "block/jet", "block/jet_rear", "block/gun_base", "block/gun_turret",
// "block/armor", "item/crate0".."item/crate4", "item/gem", "arena/grid_cell", "arena/floor",
// "arena/wall", "fx/spark", "fx/smoke", "fx/flash", "fx/exhaust", "fx/debris0".."fx/debris2",
// "shot/bullet", "shot/shell", "ui/white", "ui/panel", "ui/button", "ui/circle", "ui/ring",
// "ui/knob", "ui/check".

#include <string>
#include <string_view>

#include "platform/core/math.hpp"
#include "platform/gfx/rect.hpp"

namespace bb {

// Pixel widths of a sprite's fixed edges for nine-slice drawing.
struct Insets {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

struct Sprite {
  std::string name;
  Rect uv;                        // in the atlas, 0..1, from its top-left corner
  Vec2 pixel_size;                // pixels
  float pixels_per_unit = 64.0f;  // world units = pixels / pixels_per_unit
  Insets border;                  // nine-slice edges, pixels

  // Size in world units; the sprite's pivot is its centre.
  Vec2 world_size() const { return pixel_size / pixels_per_unit; }
};

// The sprite of that name; null when there is none.
const Sprite* find_sprite(std::string_view name);

}  // namespace bb

#pragma once
// Draws one sprite at its object's transform: centred on the position, turned by the rotation,
// sized by the sprite's world size (or `size`) times the scale, multiplied by a colour.
//
// Drawing order within a camera: lower sorting order first; equal orders draw the farther object
// (larger z) first, then in creation order. Cameras draw it when its object is active, the
// component enabled and its layer in their culling mask.
//
// Fields in scene and template files: "sprite" (a sprite name, see sprite.hpp), "color",
// "order", "flip_x", "flip_y", "size" ([w, h] world units; [0, 0]: the sprite's own) and
// "tiled" (repeat the sprite at its own size to fill `size`, for floors).

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/math.hpp"
#include "platform/gfx/sprite.hpp"

namespace bb {

class SpriteRenderer : public Component {
  BB_COMPONENT(SpriteRenderer)

 public:
  static void describe(Describe<SpriteRenderer>& d);
  SpriteRenderer();
  ~SpriteRenderer() override;

  const Sprite* sprite() const;
  void set_sprite(const Sprite* sprite);
  // False (and no change) when there is no sprite of that name.
  bool set_sprite(std::string_view name);

  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  int sorting_order() const { return order_; }
  void set_sorting_order(int order) { order_ = order; }
  bool flip_x() const { return flip_x_; }
  bool flip_y() const { return flip_y_; }
  void set_flip_x(bool f) { flip_x_ = f; }
  Vec2 size() const { return size_; }
  void set_size(Vec2 world_units) { size_ = world_units; }
  bool tiled() const { return tiled_; }
  void set_tiled(bool t) { tiled_ = t; }

  std::uint64_t sequence() const { return sequence_; }

 private:
  std::string sprite_name_;
  mutable const Sprite* sprite_ = nullptr;
  mutable std::string resolved_name_;
  Color color_{1.0f};
  int order_ = 0;
  bool flip_x_ = false;
  bool flip_y_ = false;
  bool tiled_ = false;
  Vec2 size_{0.0f};
  std::uint64_t sequence_;
};

}  // namespace bb

/*
 * Lists each SpriteRenderer in the scene registry and ties its sprite name to a catalogue entry.
 * The constructor adds the object and the destructor removes it, so the registry's raw pointers do
 * not outlive it. sprite() looks the name up lazily, because describe exposes the name as a field
 * that can change without set_sprite.
 */
#include "platform/gfx/sprite_renderer.hpp"

#include "platform/core/log.hpp"
#include "platform/gfx/internal/scene_registry.hpp"

namespace bb {

BB_REGISTER_COMPONENT(SpriteRenderer);

void SpriteRenderer::describe(Describe<SpriteRenderer>& d) {
  d.field("sprite", &SpriteRenderer::sprite_name_)
      .field("color", &SpriteRenderer::color_)
      .field("order", &SpriteRenderer::order_)
      .field("flip_x", &SpriteRenderer::flip_x_)
      .field("flip_y", &SpriteRenderer::flip_y_)
      .field("size", &SpriteRenderer::size_)
      .field("tiled", &SpriteRenderer::tiled_);
}

SpriteRenderer::SpriteRenderer() : sequence_(scene_registry().next_sequence++) {
  scene_registry().sprites.push_back(this);
}

SpriteRenderer::~SpriteRenderer() { SceneRegistry::remove(scene_registry().sprites, this); }

const Sprite* SpriteRenderer::sprite() const {
  // The name is a configured field: resolve it when it differs from what was last resolved.
  if (sprite_name_ != resolved_name_) {
    // Recorded before the lookup, so an unknown name is warned about once, not on each call.
    resolved_name_ = sprite_name_;
    sprite_ = sprite_name_.empty() ? nullptr : find_sprite(sprite_name_);
    if (!sprite_ && !sprite_name_.empty()) log_warn(str("no sprite named \"", sprite_name_, "\""));
  }
  return sprite_;
}

void SpriteRenderer::set_sprite(const Sprite* sprite) {
  sprite_ = sprite;
  // Keeping both names equal stops sprite() from looking up again and replacing this pointer.
  sprite_name_ = resolved_name_ = sprite ? sprite->name : std::string();
}

bool SpriteRenderer::set_sprite(std::string_view name) {
  const Sprite* s = find_sprite(name);
  if (!s) return false;
  set_sprite(s);
  return true;
}

}  // namespace bb

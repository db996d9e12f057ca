#pragma once
// The match's face onto the platform modules that draw, query colliders and show controls:
// the point queries of the connectivity sweep, debris motion and sprites, the on-screen
// joysticks, the world point under the pointer, text controls, camera viewports and the
// minimap's render texture.
//
// One small class so the match logic is written once against what it needs; the default
// implementation (PlatformLink itself) keeps the game playable and testable headless. Tests and
// main install another with install().

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {
class SceneObject;
}

namespace boxbots {

class ScrBox;

// One bit per layer index.
using LayerMask = std::uint32_t;

// An on-screen joystick as the robot controller reads it.
struct StickState {
  bool held = false;
  bb::Vec2 axis{0.0f};     // each -1..1; up and right positive
  float distance = 0.0f;   // push distance: 0 at rest, 1 at the rim
};

class PlatformLink {
 public:
  virtual ~PlatformLink() = default;

  static PlatformLink& current();
  // Makes `link` the thread's link (null: back to the default). The caller keeps ownership.
  static void install(PlatformLink* link);

  // ---- Point queries (the world plane, z ignored). ----
  // The object of the one collider at `point` on a layer in `mask` (the nearest by centre when
  // several qualify), or null.
  virtual bb::SceneObject* object_at(bb::Vec2 point, LayerMask mask);
  // The objects of every collider at `point` under the default query selection.
  virtual std::vector<bb::SceneObject*> objects_at(bb::Vec2 point);

  // ---- Bodies and sprites. ----
  // Sets a rigid body's velocity, units per second.
  virtual void set_velocity(bb::SceneObject& body, bb::Vec2 velocity);
  // Makes `to`'s sprite renderer show the sprite that `from`'s shows.
  virtual void copy_sprite(const bb::SceneObject& from, bb::SceneObject& to);

  // ---- Input that lives in controls and cameras. ----
  virtual StickState joystick(std::string_view name);
  // The world point under the pointer: the origin of the main camera's ray through it.
  virtual bb::Vec3 pointer_world_point();

  // ---- Controls. ----
  virtual void set_text(bb::SceneObject& control, std::string text);
  virtual std::string text(const bb::SceneObject& control) const;
  // Screen size in pixels.
  virtual bb::Vec2 screen_size() const;
  // Viewport of the camera on `camera`, as fractions of the screen: x, y, width, height.
  virtual void set_viewport(bb::SceneObject& camera, bb::Vec4 rect);

  // ---- Render textures (ids; 0 is none). ----
  virtual std::int32_t create_render_texture(int width, int height, int depth_bits);
  virtual void release_render_texture(std::int32_t id);
  virtual void set_camera_target(bb::SceneObject& camera, std::int32_t texture);
  virtual void show_texture(bb::SceneObject& raw_image, std::int32_t texture);

 private:
  std::unordered_map<std::uint64_t, std::string> texts_;  // by object id
  std::int32_t next_texture_ = 1;
};

}  // namespace boxbots

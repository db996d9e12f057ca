#pragma once
// An orthographic camera looking down the z axis at the x-y plane from its object's position
// (its z rotation turns the view).
//
// Each frame the graphics context draws every active, enabled camera, lowest depth first, into
// its target: the screen, or a render texture. A camera first clears its viewport (with its
// background colour, or only depth, or not at all), then draws the sprites and particles whose
// layer is in its culling mask.
//
// Units: `size` is half the view's height in world units; the view's width follows the
// viewport's pixel aspect. The viewport is a fraction of the target from its bottom-left corner.
// Screen points are pixels of the target from its bottom-left corner, y up (the pointer's screen
// position uses the same convention); their z is ignored on the way in.
//
// Fields in scene and template files: "size", "viewport" ([x, y, w, h]), "background",
// "clear" (0 solid colour, 1 depth only, 2 nothing), "culling_mask" (bit per layer; -1 all),
// "depth". The main camera is the first active camera tagged "MainCamera", else the first
// active camera that draws to the screen.

#include <memory>

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/math.hpp"
#include "platform/gfx/rect.hpp"

namespace bb {

class RenderTexture;

enum class ClearMode : std::int32_t { solid_color = 0, depth_only = 1, nothing = 2 };

struct CameraRay {
  Vec3 origin;     // on the camera's plane
  Vec3 direction;  // (0, 0, 1): into the scene
};

class Camera : public Component {
  BB_COMPONENT(Camera)

 public:
  static void describe(Describe<Camera>& d);
  Camera();
  ~Camera() override;

  // The scene's main camera; null when there is none.
  static Camera* main();

  float size() const { return size_; }
  void set_size(float half_height) { size_ = half_height; }
  Rect viewport() const { return {viewport_.x, viewport_.y, viewport_.z, viewport_.w}; }
  void set_viewport(const Rect& r) { viewport_ = Vec4(r.x, r.y, r.w, r.h); }
  Color background() const { return background_; }
  void set_background(Color c) { background_ = c; }
  ClearMode clear_mode() const { return clear_; }
  void set_clear_mode(ClearMode m) { clear_ = m; }
  unsigned culling_mask() const { return static_cast<unsigned>(culling_mask_); }
  void set_culling_mask(unsigned mask) { culling_mask_ = static_cast<std::int32_t>(mask); }
  float depth() const { return depth_; }
  void set_depth(float d) { depth_ = d; }

  // Null: the screen.
  const std::shared_ptr<RenderTexture>& target() const { return target_; }
  void set_target(std::shared_ptr<RenderTexture> t) { target_ = std::move(t); }

  // Draws this camera into its target now, whatever its object's state (e.g. for effects in the
  // late update). Does nothing without a graphics context.
  void render();
  // Like render(), but only around what it draws: returns the smallest rectangle of target
  // pixels that holds everything it draws, grown by `margin` pixels on each side and kept inside
  // the target, and clears and draws only the part of it inside the viewport; the rest of the
  // target keeps its pixels. Empty, with nothing touched, when the camera sees nothing to draw
  // or there is no graphics context.
  PixelRect render_around_content(int margin);

  // Size in pixels of what the camera draws into (the screen's size, or the render texture's).
  Vec2 target_size() const;
  // The viewport in target pixels.
  Rect pixel_rect() const;
  // Half extents of the view in world units.
  Vec2 half_extent() const;

  CameraRay screen_point_to_ray(Vec3 screen) const;
  Vec3 screen_to_world_point(Vec3 screen) const;  // z: the camera's own
  Vec3 world_to_screen_point(Vec3 world) const;   // z: distance in front of the camera

  std::uint64_t sequence() const { return sequence_; }

 private:
  float size_ = 5.0f;
  Vec4 viewport_{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, w, h
  Color background_{0.1f, 0.12f, 0.16f, 1.0f};
  ClearMode clear_ = ClearMode::solid_color;
  std::int32_t culling_mask_ = -1;
  float depth_ = 0.0f;
  std::shared_ptr<RenderTexture> target_;
  std::uint64_t sequence_;
};

}  // namespace bb

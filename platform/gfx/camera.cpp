/*
 * Keeps each camera listed in the scene registry for as long as it lives, and converts between
 * target pixels and world units. The conversions build on one another: target_size() feeds
 * pixel_rect(), which feeds half_extent(), and the point functions use the last two. Drawing is
 * handed to draw_camera() with the thread's graphics context.
 */
#include "platform/gfx/camera.hpp"

#include <algorithm>

#include "platform/core/scene_object.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/internal/scene_draw.hpp"
#include "platform/gfx/internal/scene_registry.hpp"
#include "platform/gfx/render_texture.hpp"

namespace bb {

BB_REGISTER_COMPONENT(Camera);

void Camera::describe(Describe<Camera>& d) {
  d.field("size", &Camera::size_)
      .field("viewport", &Camera::viewport_)
      .field("background", &Camera::background_)
      .field("clear", &Camera::clear_)
      .field("culling_mask", &Camera::culling_mask_)
      .field("depth", &Camera::depth_)
      .method("render", &Camera::render);
}

Camera::Camera() : sequence_(scene_registry().next_sequence++) { scene_registry().cameras.push_back(this); }
Camera::~Camera() { SceneRegistry::remove(scene_registry().cameras, this); }

Camera* Camera::main() {
  Camera* best = nullptr;
  for (Camera* c : scene_registry().cameras) {
    if (!c->active_and_enabled()) continue;
    if (c->object().compare_tag("MainCamera")) {
      // A tagged camera beats an untagged one even when it draws into a texture; within the same
      // rank the lowest sequence wins, so list order does not matter.
      if (!best || !best->object().compare_tag("MainCamera") || c->sequence_ < best->sequence_) best = c;
    } else if (!c->target_ &&
               (!best || (!best->object().compare_tag("MainCamera") && c->sequence_ < best->sequence_))) {
      best = c;
    }
  }
  return best;
}

void Camera::render() {
  if (Graphics* g = Graphics::current()) draw_camera(*g, *this);
}

PixelRect Camera::render_around_content(int margin) {
  Graphics* g = Graphics::current();
  return g ? draw_camera(*g, *this, std::max(margin, 0)) : PixelRect{};
}

Vec2 Camera::target_size() const {
  if (target_) return {static_cast<float>(target_->width()), static_cast<float>(target_->height())};
  return screen_size();
}

Rect Camera::pixel_rect() const {
  Vec2 t = target_size();
  // Clamped to the target, as a viewport cannot reach outside it.
  Rect v = viewport();
  float x0 = std::clamp(v.x, 0.0f, 1.0f), y0 = std::clamp(v.y, 0.0f, 1.0f);
  // The edges are clamped, not the size, so a viewport is cropped rather than moved: x -0.25 with
  // width 0.5 covers pixels 0 to 320 of 1280.
  float x1 = std::clamp(v.right(), 0.0f, 1.0f), y1 = std::clamp(v.bottom(), 0.0f, 1.0f);
  return {x0 * t.x, y0 * t.y, std::max(0.0f, x1 - x0) * t.x, std::max(0.0f, y1 - y0) * t.y};
}

Vec2 Camera::half_extent() const {
  Rect r = pixel_rect();
  // Size 5 in 1280 by 720 pixels gives half extents of about 8.89 by 5. A viewport without height
  // counts as square.
  float aspect = r.h > 0.0f ? r.w / r.h : 1.0f;
  return {size_ * aspect, size_};
}

Vec3 Camera::screen_to_world_point(Vec3 screen) const {
  Rect r = pixel_rect();
  Vec2 h = half_extent();
  // Maps the viewport to -1..1 without clamping, so points outside it land outside the view; an
  // empty viewport yields its centre.
  float nx = r.w > 0.0f ? (screen.x - r.x) / r.w * 2.0f - 1.0f : 0.0f;
  float ny = r.h > 0.0f ? (screen.y - r.y) / r.h * 2.0f - 1.0f : 0.0f;
  const Transform& t = transform();
  Vec3 offset = t.rotation() * Vec3(nx * h.x, ny * h.y, 0.0f);
  return t.position() + offset;
}

CameraRay Camera::screen_point_to_ray(Vec3 screen) const {
  return {screen_to_world_point(screen), transform().rotation() * Vec3(0.0f, 0.0f, 1.0f)};
}

Vec3 Camera::world_to_screen_point(Vec3 world) const {
  const Transform& t = transform();
  // Undoes the camera's position and rotation, the reverse of screen_to_world_point(); z is
  // negative behind the camera.
  Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  Rect r = pixel_rect();
  Vec2 h = half_extent();
  return {r.x + (local.x / h.x * 0.5f + 0.5f) * r.w, r.y + (local.y / h.y * 0.5f + 0.5f) * r.h, local.z};
}

}  // namespace bb

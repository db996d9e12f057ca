#include "match/mini_map.hpp"

#include "match/platform_link.hpp"
#include "platform/core/scene_object.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(MiniMap);

void MiniMap::describe(bb::Describe<MiniMap>& d) {
  d.field("rawimage", &MiniMap::rawimage).field("cam", &MiniMap::cam).method("ReText", &MiniMap::ReText);
}

void MiniMap::awake() {
  PlatformLink& link = PlatformLink::current();
  rt = link.create_render_texture(texture_size, texture_size, depth_bits);
  if (bb::SceneObject* camera = cam.get()) link.set_camera_target(*camera, rt);
  // Its storage is made again when the camera next draws.
  link.release_render_texture(rt);
  if (bb::SceneObject* image = rawimage.get()) link.show_texture(*image, rt);
}

void MiniMap::ReText() {
  PlatformLink& link = PlatformLink::current();
  bb::SceneObject* camera = cam.get();
  if (camera) camera->set_active(true);
  link.release_render_texture(rt);
  if (bb::SceneObject* image = rawimage.get()) link.show_texture(*image, rt);
  if (camera) camera->set_active(false);
}

}  // namespace boxbots

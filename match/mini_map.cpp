/*
 * Makes one texture on waking, gives it to the map camera as its target and shows it in the HUD
 * image. A refresh keeps that same texture object and only releases its storage.
 */
#include "match/mini_map.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/ui/raw_image.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(MiniMap);

void MiniMap::describe(bb::Describe<MiniMap>& d) {
  d.field("rawimage", &MiniMap::rawimage).field("cam", &MiniMap::cam).method("ReText", &MiniMap::ReText);
}

void MiniMap::show_texture() {
  // A missing image object or RawImage is skipped.
  if (bb::SceneObject* image = rawimage.get())
    if (auto* raw = image->get_component<bb::RawImage>()) raw->texture = rt;
}

void MiniMap::awake() {
  rt = std::make_shared<bb::RenderTexture>(texture_size, texture_size, depth_bits);
  if (bb::SceneObject* camera = cam.get())
    if (auto* c = camera->get_component<bb::Camera>()) c->set_target(rt);
  // Its storage is made again when the camera next draws.
  rt->release();
  show_texture();
}

void MiniMap::ReText() {
  bb::SceneObject* camera = cam.get();
  if (camera) camera->set_active(true);
  // The texture is null until awake has run.
  if (rt) rt->release();
  show_texture();
  if (camera) camera->set_active(false);
}

}  // namespace boxbots

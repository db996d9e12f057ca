#pragma once
// MiniMap: a second camera drawn into a 256 x 256 texture shown by a raw image on the HUD.

#include <memory>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace bb {
class RenderTexture;
}

namespace boxbots {

class MiniMap : public bb::Component {
  BB_COMPONENT(MiniMap)

 public:
  static void describe(bb::Describe<MiniMap>& d);

  static constexpr int texture_size = 256;  // pixels, square
  static constexpr int depth_bits = 16;

  bb::Ref<bb::SceneObject> rawimage;      // HUD image (a RawImage) showing the map
  bb::Ref<bb::SceneObject> cam;           // the minimap camera's object
  std::shared_ptr<bb::RenderTexture> rt;  // made at start

  // Refreshes the texture: the camera draws it afresh next time.
  void ReText();

  void awake() override;

 private:
  void show_texture();
};

}  // namespace boxbots

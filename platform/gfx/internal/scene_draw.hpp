#pragma once
// Drawing the scene through its cameras. Private to platform/gfx.

#include "platform/gfx/rect.hpp"

namespace bb {
class Camera;
class Graphics;
// Every active and enabled camera, by depth.
void draw_all_cameras(Graphics& g);
// One camera into its target: a render texture now, the screen with the frame's other passes.
// With `around_content` >= 0 only the pixels around what it draws, that many more on each side
// (see Camera::render_around_content). Returns the pixels it clears and draws; empty for none.
PixelRect draw_camera(Graphics& g, Camera& camera, int around_content = -1);
}  // namespace bb

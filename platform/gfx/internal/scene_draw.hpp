#pragma once
// Drawing the scene through its cameras. Private to platform/gfx.

namespace bb {
class Camera;
class Graphics;
// Every active and enabled camera, by depth.
void draw_all_cameras(Graphics& g);
// One camera into its target (the screen or its render texture), now.
void draw_camera(Graphics& g, Camera& camera);
}  // namespace bb

#pragma once
// Binding a render texture as the framebuffer to draw into. Private to platform/gfx.

namespace bb {
class RenderTexture;
// Makes the texture's storage if needed, binds its framebuffer and sets the viewport to all of
// it; returns the framebuffer name, 0 when there is no graphics context.
unsigned bind_render_target(RenderTexture& t);
}  // namespace bb

/*
 * Provides draw_all_cameras with an empty body: calling it draws nothing.
 */
#include "platform/gfx/internal/scene_draw.hpp"

namespace bb {
void draw_all_cameras(Graphics&) {}
}  // namespace bb

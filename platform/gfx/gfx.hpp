#pragma once
// Drawing: the window and its GL ES 3 context, the graphics context, sprites from the generated
// atlas and their renderers, orthographic cameras, render textures, materials with numbered
// passes and blits, particle effects, text and the GUI canvas, and PNG screenshots.
//
// Game code includes this header; everything works (as data, drawing nothing) in headless runs.

#include "platform/gfx/canvas.hpp"
#include "platform/gfx/font.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/image.hpp"
#include "platform/gfx/rect.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite.hpp"
#include "platform/gfx/texture.hpp"

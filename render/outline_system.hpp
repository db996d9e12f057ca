#pragma once
// A camera effect that draws a coloured, blurred outline around the objects of some layers, over
// the whole screen.
//
// Every frame, after all other per-frame updates, it renders only `outlineLayer` from `mainCamera`
// over opaque magenta into renTexInput, then blits with the outline material:
//   renTexInput -> renTexBlur   pass 0: the layer's coverage, blurred along x
//   renTexInput -> renTexOut    pass 1, "_BlurTex" = renTexBlur: blurred along y, less the
//                               layer's own coverage, coloured: the overlay
// two blits for any blur up to max_kernel_radius texels; each wider pair adds two blits of the
// blur material between them (along y into renTexDownsample, along x back into renTexBlur).
// The blur's kernel (see blur_kernels, "_Weights" and "_Radius") is that of the staged blur the
// effect is defined by: a pass at the diagonal offsets (s, s), then for each iteration i a
// five-tap Gaussian along x and then y with taps (s + i) texels apart, where
// s = outlineSize / 2^(downsampleAmount mod 32). In the GUI phase renTexOut is stretched over the
// screen. The camera's target, culling mask, clear mode and background are changed only around
// that one render.
//
// Only the texels the outline can reach are worked: the camera draws the layer around what it
// draws, the blits and the overlay are limited to that part, and with nothing of the layer in
// view nothing is drawn.
//
// The four textures are screen size x outlineUpscale (at least 1 pixel each way), with a depth
// buffer, made when the component is created and again in the first frame that sees a new screen
// size, before that frame's passes. Nothing else is allocated per frame (the kernel is worked out
// again only when its settings change).
//
// Fields in files: "solidOutline", "outlineStrength", "outlineLayer" (a list of layer names),
// "outlineColor", "downsampleAmount", "outlineSize", "outlineIterations" (at most
// max_iterations count), "outlineUpscale", "mainCamera" (an object path; the scene's main camera
// when empty), "blurMaterial" and "outlineMaterial" (shader names under assets/shaders). Without
// both materials, with fewer passes than the chain needs, or without a camera, the effect draws
// nothing (logged once).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/material.hpp"
#include "platform/gfx/render_texture.hpp"

namespace boxbots {

class OutlineSystem : public bb::Component {
  BB_COMPONENT(OutlineSystem)
 public:
  static constexpr int max_texture_side = 16384;  // pixels
  static constexpr int max_kernel_radius = 32;    // texels either side, what blur.shader takes
  static constexpr int max_iterations = 64;       // each widens the blur by about a kernel more

  bool solidOutline = false;
  float outlineStrength = 1.0f;
  unsigned outlineLayer = 0;  // layer mask
  bb::Color outlineColor{0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t downsampleAmount = 2;
  float outlineSize = 1.5f;
  std::int32_t outlineIterations = 2;
  float outlineUpscale = 1.0f;
  bb::Ref<bb::Camera> mainCamera;
  std::shared_ptr<bb::RenderTexture> renTexInput;
  std::shared_ptr<bb::RenderTexture> renTexDownsample;
  std::shared_ptr<bb::RenderTexture> renTexBlur;
  std::shared_ptr<bb::RenderTexture> renTexOut;
  std::shared_ptr<bb::Material> blurMaterial;
  std::shared_ptr<bb::Material> outlineMaterial;
  bb::Vec2 prevSize{0.0f, 0.0f};

  // Screen width and height in pixels.
  static bb::Vec2 ScreenDimension();
  void UpdateRenderTextureSizes();
  // Renders the layer and runs the pass chain into renTexOut; false when it could not (no
  // graphics context, or a material, pass or camera missing).
  bool RunCalcs();

  // Size in pixels of the effect's textures on a `screen` for `upscale`.
  static glm::ivec2 texture_size(bb::Vec2 screen, float upscale);
  // "_Parameter" of the blur for iteration `i` (-1: blur pass 0, before the iterations).
  static bb::Vec4 blur_parameter(float size, std::int32_t downsample, int i);
  // The blur's kernel along each axis, as the half kernels of one or more separable pairs (each
  // the weights of texels 0, 1, ... away on either side, at most max_kernel_radius): the staged
  // blur's passes convolved, a tap between two texels shared as a linear filter shares it.
  // Offsets past the kernel's reach are taken at its edge, ones that are not numbers as none.
  static std::vector<std::vector<float>> blur_kernels(float size, std::int32_t downsample, std::int32_t iterations);

  void awake() override;
  void late_update() override;
  void on_gui() override;
  void on_application_pause(bool paused) override;
  static void describe(bb::Describe<OutlineSystem>& d);

 private:
  bool materials_fit();
  std::vector<std::string> layer_names_;
  std::string blur_name_;
  std::string outline_name_;
  bool drawn_ = false;  // renTexOut holds this frame's outline
  struct BlurSettings {
    float size;
    std::int32_t downsample, iterations;
    bool operator==(const BlurSettings&) const = default;
  };
  std::vector<std::vector<float>> kernels_;  // for kernel_settings_
  BlurSettings kernel_settings_{};
  bb::PixelRect worked_;   // the texels this frame's passes worked (empty: nothing on the layer)
  bb::PixelRect overlay_;  // the texels of renTexOut that are shown
  bool paused_ = false;    // nothing is on screen: no outline is made
  bool reported_ = false;
};

}  // namespace boxbots

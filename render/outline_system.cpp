#include "render/outline_system.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(OutlineSystem);

namespace {
constexpr int depth_bits = 24;  // the depth buffer the textures are made with
const bb::Color magenta{1.0f, 0.0f, 1.0f, 1.0f};
}  // namespace

void OutlineSystem::describe(bb::Describe<OutlineSystem>& d) {
  d.field("solidOutline", &OutlineSystem::solidOutline)
      .field("outlineStrength", &OutlineSystem::outlineStrength)
      .field("outlineLayer", &OutlineSystem::layer_names_)
      .field("outlineColor", &OutlineSystem::outlineColor)
      .field("downsampleAmount", &OutlineSystem::downsampleAmount)
      .field("outlineSize", &OutlineSystem::outlineSize)
      .field("outlineIterations", &OutlineSystem::outlineIterations)
      .field("outlineUpscale", &OutlineSystem::outlineUpscale)
      .field("mainCamera", &OutlineSystem::mainCamera)
      .field("blurMaterial", &OutlineSystem::blur_name_)
      .field("outlineMaterial", &OutlineSystem::outline_name_);
}

bb::Vec2 OutlineSystem::ScreenDimension() { return bb::screen_size(); }

glm::ivec2 OutlineSystem::texture_size(bb::Vec2 screen, float upscale) {
  // A zero, negative or absurd product would make a texture that cannot exist: keep each side
  // within what a texture can be.
  auto side = [upscale](float screen_side) {
    const double px = std::floor(std::floor(static_cast<double>(screen_side)) * static_cast<double>(upscale));
    if (!(px >= 1.0)) return 1;  // also NaN
    return static_cast<int>(std::min(px, static_cast<double>(max_texture_side)));
  };
  return {side(screen.x), side(screen.y)};
}

bb::Vec4 OutlineSystem::blur_parameter(float size, std::int32_t downsample, int i) {
  // The shift count taken as the low five bits, and unsigned, so 31 stays a positive factor.
  const unsigned shift = static_cast<unsigned>(downsample) & 31u;
  const float f = 1.0f / static_cast<float>(1u << shift);
  const float k = i < 0 ? 0.0f : static_cast<float>(i);
  return bb::Vec4(size * f + k, -size * f - k, 0.0f, 0.0f);
}

void OutlineSystem::awake() {
  if (!layer_names_.empty()) {
    outlineLayer = 0;
    for (const std::string& name : layer_names_) {
      const int index = bb::layer_index(name);
      if (index < 0)
        bb::log_warn(bb::str("OutlineSystem: no layer '", name, "'"));
      else
        outlineLayer |= 1u << index;
    }
  }
  if (!blurMaterial && !blur_name_.empty()) blurMaterial = bb::Material::load(blur_name_);
  if (!outlineMaterial && !outline_name_.empty()) outlineMaterial = bb::Material::load(outline_name_);
  if (!mainCamera) mainCamera.reset(bb::Camera::main());
  // The textures just made fit this screen: the first frame remakes them only if it changed.
  prevSize = ScreenDimension();
  UpdateRenderTextureSizes();
}

void OutlineSystem::UpdateRenderTextureSizes() {
  const glm::ivec2 s = texture_size(ScreenDimension(), outlineUpscale);
  for (auto* t : {&renTexInput, &renTexDownsample, &renTexRecolor, &renTexOut, &renTexBlur})
    *t = std::make_shared<bb::RenderTexture>(s.x, s.y, depth_bits);
}

void OutlineSystem::late_update() {
  // Paused frames are not drawn; made anyway, the outline would cost a full-screen render and
  // its blits on every one of them.
  if (paused_) return;
  const bb::Vec2 size = ScreenDimension();
  if (size != prevSize) UpdateRenderTextureSizes();
  prevSize = size;
  drawn_ = RunCalcs();
}

void OutlineSystem::on_application_pause(bool paused) { paused_ = paused; }

bool OutlineSystem::materials_fit() {
  const bool fit = blurMaterial && outlineMaterial && blurMaterial->pass_count() >= 3 &&
                   outlineMaterial->pass_count() >= 2;
  if (!fit && !reported_) {
    reported_ = true;
    bb::log_error(
        "OutlineSystem: needs a blur material with passes 0 to 2 and an outline material with passes 0 and 1; "
        "no outline is drawn");
  }
  return fit;
}

bool OutlineSystem::RunCalcs() {
  if (!mainCamera) mainCamera.reset(bb::Camera::main());
  bb::Camera* camera = mainCamera.get();
  if (!camera || !materials_fit()) return false;
  bb::Material& outline = *outlineMaterial;
  bb::Material& blur = *blurMaterial;

  outline.set_color("_OutlineCol", outlineColor);
  outline.set_float("_GradientStrengthModifier", outlineStrength);

  const std::shared_ptr<bb::RenderTexture> target = camera->target();
  const unsigned mask = camera->culling_mask();
  const bb::ClearMode clear = camera->clear_mode();
  const bb::Color background = camera->background();
  camera->set_culling_mask(outlineLayer);
  camera->set_target(renTexInput);
  camera->set_clear_mode(bb::ClearMode::solid_color);
  camera->set_background(magenta);
  camera->render();
  camera->set_background(background);
  camera->set_clear_mode(clear);
  camera->set_target(target);
  camera->set_culling_mask(mask);

  blur.set_vector("_Parameter", blur_parameter(outlineSize, downsampleAmount, -1));
  bool ok = bb::blit(*renTexInput, *renTexRecolor, outline, 0);
  ok = bb::blit(*renTexRecolor, *renTexDownsample, blur, 0) && ok;
  for (int i = 0; i < outlineIterations; ++i) {
    blur.set_vector("_Parameter", blur_parameter(outlineSize, downsampleAmount, i));
    ok = bb::blit(*renTexDownsample, *renTexBlur, blur, 1) && ok;
    ok = bb::blit(*renTexBlur, *renTexDownsample, blur, 2) && ok;
  }
  outline.set_float("_Solid", solidOutline ? 1.0f : 0.0f);
  outline.set_texture("_BlurTex", renTexDownsample);
  ok = bb::blit(*renTexRecolor, *renTexOut, outline, 1) && ok;
  return ok;
}

void OutlineSystem::on_gui() {
  // The GUI canvas already draws in pixels from the top-left, y down.
  bb::Canvas2D* out = bb::gui_canvas();
  if (!drawn_ || !out || !renTexOut) return;
  const bb::Vec2 screen = ScreenDimension();
  out->draw_texture(bb::Rect{0.0f, 0.0f, screen.x, screen.y}, *renTexOut);
}

}  // namespace boxbots

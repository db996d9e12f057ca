#include "render/outline_system.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"

namespace bb {

BB_REGISTER_COMPONENT(OutlineSystem);

namespace {
constexpr int depth_bits = 24;  // the depth buffer the textures are made with
const Color magenta{1.0f, 0.0f, 1.0f, 1.0f};
}  // namespace

void OutlineSystem::describe(Describe<OutlineSystem>& d) {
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

Vec2 OutlineSystem::ScreenDimension() { return screen_size(); }

glm::ivec2 OutlineSystem::texture_size(Vec2 screen, float upscale) {
  // A zero, negative or absurd product would make a texture that cannot exist: keep each side
  // within what a texture can be.
  auto side = [upscale](float screen_side) {
    const double px = std::floor(std::floor(static_cast<double>(screen_side)) * static_cast<double>(upscale));
    if (!(px >= 1.0)) return 1;  // also NaN
    return static_cast<int>(std::min(px, static_cast<double>(max_texture_side)));
  };
  return {side(screen.x), side(screen.y)};
}

Vec4 OutlineSystem::blur_parameter(float size, std::int32_t downsample, int i) {
  // The shift count taken as the low five bits, and unsigned, so 31 stays a positive factor.
  const unsigned shift = static_cast<unsigned>(downsample) & 31u;
  const float f = 1.0f / static_cast<float>(1u << shift);
  const float k = i < 0 ? 0.0f : static_cast<float>(i);
  return Vec4(size * f + k, -size * f - k, 0.0f, 0.0f);
}

int OutlineSystem::blur_reach(float size, std::int32_t downsample, std::int32_t iterations) {
  // Texels a pass reads away from the one it writes, one more for the linear filter between two
  // texels: blur pass 0 at (+-o, +-o), each iteration along x and then y out to twice its step.
  auto texels = [](double offset) { return std::ceil(std::fabs(offset)) + 1.0; };
  double reach = texels(blur_parameter(size, downsample, -1).x);
  for (int i = 0; i < iterations && reach < max_texture_side; ++i)
    reach += texels(2.0 * std::max(0.0f, blur_parameter(size, downsample, i).x));
  if (!(reach < max_texture_side)) return max_texture_side;  // also NaN
  return static_cast<int>(reach);
}

void OutlineSystem::awake() {
  if (!layer_names_.empty()) {
    outlineLayer = 0;
    for (const std::string& name : layer_names_) {
      const int index = layer_index(name);
      if (index < 0)
        log_warn(str("OutlineSystem: no layer '", name, "'"));
      else
        outlineLayer |= 1u << index;
    }
  }
  if (!blurMaterial && !blur_name_.empty()) blurMaterial = Material::load(blur_name_);
  if (!outlineMaterial && !outline_name_.empty()) outlineMaterial = Material::load(outline_name_);
  if (!mainCamera) mainCamera.reset(Camera::main());
  // The textures just made fit this screen: the first frame remakes them only if it changed.
  prevSize = ScreenDimension();
  UpdateRenderTextureSizes();
}

void OutlineSystem::UpdateRenderTextureSizes() {
  const glm::ivec2 s = texture_size(ScreenDimension(), outlineUpscale);
  for (auto* t : {&renTexInput, &renTexDownsample, &renTexRecolor, &renTexOut, &renTexBlur})
    *t = std::make_shared<RenderTexture>(s.x, s.y, depth_bits);
}

void OutlineSystem::late_update() {
  // Paused frames are not drawn; made anyway, the outline would cost a full-screen render and
  // its blits on every one of them.
  if (paused_) return;
  const Vec2 size = ScreenDimension();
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
    log_error("OutlineSystem: needs a blur material with passes 0 to 2 and an outline material with passes 0 and 1; "
              "no outline is drawn");
  }
  return fit;
}

bool OutlineSystem::RunCalcs() {
  if (!mainCamera) mainCamera.reset(Camera::main());
  Camera* camera = mainCamera.get();
  if (!camera || !materials_fit()) return false;
  Material& outline = *outlineMaterial;
  Material& blur = *blurMaterial;

  outline.set_color("_OutlineCol", outlineColor);
  outline.set_float("_GradientStrengthModifier", outlineStrength);

  // Only the texels the outline can reach are worked. The layer is drawn around what it draws,
  // out to twice the blur's reach (and a few texels more): a pass reads up to its own reach
  // beyond what it writes, where the texels are left from earlier frames, so the chain's
  // results are exact out to one reach from the worked region's inner edges, which holds the
  // whole outline with room for the overlay's linear filter.
  const int reach = blur_reach(outlineSize, downsampleAmount, outlineIterations);
  // The overlay reads its texels through a linear filter, from rounded screen pixels: 2 texels
  // when it is magnified, more when the textures are larger than the screen.
  const Vec2 screen = ScreenDimension();
  const float ratio = std::max(static_cast<float>(renTexInput->width()) / std::max(screen.x, 1.0f),
                               static_cast<float>(renTexInput->height()) / std::max(screen.y, 1.0f));
  const int filter = 3 + static_cast<int>(std::ceil(std::clamp(ratio, 1.0f, 64.0f)));
  const int margin = std::min(2 * reach + filter, max_texture_side);

  const std::shared_ptr<RenderTexture> target = camera->target();
  const unsigned mask = camera->culling_mask();
  const ClearMode clear = camera->clear_mode();
  const Color background = camera->background();
  camera->set_culling_mask(outlineLayer);
  camera->set_target(renTexInput);
  camera->set_clear_mode(ClearMode::solid_color);
  camera->set_background(magenta);
  worked_ = camera->render_around_content(margin);
  camera->set_background(background);
  camera->set_clear_mode(clear);
  camera->set_target(target);
  camera->set_culling_mask(mask);
  // Nothing of the layer in view: no outline, nothing to draw.
  if (worked_.empty()) return true;

  const PixelRect& r = worked_;
  blur.set_vector("_Parameter", blur_parameter(outlineSize, downsampleAmount, -1));
  bool ok = blit(*renTexInput, *renTexRecolor, outline, 0, r);
  ok = blit(*renTexRecolor, *renTexDownsample, blur, 0, r) && ok;
  for (int i = 0; i < outlineIterations; ++i) {
    blur.set_vector("_Parameter", blur_parameter(outlineSize, downsampleAmount, i));
    ok = blit(*renTexDownsample, *renTexBlur, blur, 1, r) && ok;
    ok = blit(*renTexBlur, *renTexDownsample, blur, 2, r) && ok;
  }
  outline.set_float("_Solid", solidOutline ? 1.0f : 0.0f);
  outline.set_texture("_BlurTex", renTexDownsample);
  ok = blit(*renTexRecolor, *renTexOut, outline, 1, r) && ok;

  // The overlay's part: the layer's picture grown by the reach and 2 texels (outside it every
  // texel is clear), that is the worked region less the rest of the margin on its inner sides
  // (a side at the texture's edge reads nothing beyond it).
  const int in = std::max(0, margin - reach - 2);
  const int w = renTexOut->width(), h = renTexOut->height();
  const int x0 = r.x > 0 ? r.x + in : 0, y0 = r.y > 0 ? r.y + in : 0;
  const int x1 = r.x + r.w < w ? r.x + r.w - in : w, y1 = r.y + r.h < h ? r.y + r.h - in : h;
  overlay_ = PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  return ok;
}

void OutlineSystem::on_gui() {
  // The GUI canvas already draws in pixels from the top-left, y down.
  Canvas2D* out = gui_canvas();
  if (!drawn_ || !out || !renTexOut || worked_.empty() || overlay_.empty()) return;
  const Vec2 screen = ScreenDimension();
  // The overlay is stretched over the whole screen as ever, and clipped to where it can show.
  const float sx = screen.x / static_cast<float>(renTexOut->width());
  const float sy = screen.y / static_cast<float>(renTexOut->height());
  const float top = screen.y - static_cast<float>(overlay_.y + overlay_.h) * sy;
  out->push_clip(Rect{static_cast<float>(overlay_.x) * sx, top, static_cast<float>(overlay_.w) * sx,
                      static_cast<float>(overlay_.h) * sy});
  out->draw_texture(Rect{0.0f, 0.0f, screen.x, screen.y}, *renTexOut);
  out->pop_clip();
}

}  // namespace bb

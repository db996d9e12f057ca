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

namespace {

// Weights of the texels -r..r of a line (r = (size - 1) / 2), in double.
using Line = std::vector<double>;
int radius(const Line& l) { return static_cast<int>(l.size() / 2); }

// Without its zero ends (a tap on a texel gives the next one nothing).
Line trimmed(Line l) {
  while (l.size() > 1 && l.front() == 0.0 && l.back() == 0.0) l = Line(l.begin() + 1, l.end() - 1);
  return l;
}

// Taps at real offsets along a line, each shared between the two texels around it as a linear
// filter shares it.
Line from_taps(std::initializer_list<std::pair<double, double>> taps) {
  // Past the kernel's reach an offset is taken at its edge; one that is not a number as none.
  const double most = OutlineSystem::max_kernel_radius - 1;
  auto clean = [most](double d) { return std::isnan(d) ? 0.0 : std::clamp(d, -most, most); };
  int r = 0;
  for (const auto& [offset, weight] : taps) r = std::max(r, static_cast<int>(std::floor(std::fabs(clean(offset)))) + 1);
  Line line(static_cast<std::size_t>(2 * r + 1), 0.0);
  for (const auto& [offset, weight] : taps) {
    const double d = clean(offset), lower = std::floor(d), f = d - lower;
    const auto at = static_cast<std::size_t>(r + static_cast<int>(lower));
    line[at] += weight * (1.0 - f);
    line[at + 1] += weight * f;
  }
  return trimmed(std::move(line));
}

Line convolve(const Line& a, const Line& b) {
  Line out(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return trimmed(std::move(out));
}

// The half that the shader takes: texels 0, 1, ... away.
std::vector<float> half_of(const Line& l) {
  const int r = radius(l);
  std::vector<float> half(static_cast<std::size_t>(r + 1));
  for (int k = 0; k <= r; ++k)
    half[static_cast<std::size_t>(k)] = static_cast<float>(l[static_cast<std::size_t>(r + k)]);
  return half;
}

}  // namespace

std::vector<std::vector<float>> OutlineSystem::blur_kernels(float size, std::int32_t downsample,
                                                            std::int32_t iterations) {
  // The staged chain's passes: pass 0 averages four diagonal taps at (+-o, +-o), that is two taps
  // at +-o along each axis; each iteration takes five Gaussian taps at 0, +-s and +-2s along x,
  // then along y. Convolved, they are one kernel along x and the same along y.
  const double o = blur_parameter(size, downsample, -1).x;
  Line line = from_taps({{o, 0.5}, {-o, 0.5}});
  std::vector<std::vector<float>> pairs;
  for (int i = 0; i < std::min(iterations, max_iterations); ++i) {
    const double s = std::max(0.0f, blur_parameter(size, downsample, i).x);
    const Line gauss = from_taps(
        {{0.0, 0.2270270}, {s, 0.3162162}, {-s, 0.3162162}, {2 * s, 0.0702703}, {-2 * s, 0.0702703}});
    if (radius(line) + radius(gauss) > max_kernel_radius) {
      pairs.push_back(half_of(line));  // wider than one pair reaches: the rest in another
      line = gauss;
    } else {
      line = convolve(line, gauss);
    }
  }
  pairs.push_back(half_of(line));
  return pairs;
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
  for (auto* t : {&renTexInput, &renTexDownsample, &renTexOut, &renTexBlur})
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
  const bool fit = blurMaterial && outlineMaterial && blurMaterial->pass_count() >= 2 &&
                   outlineMaterial->pass_count() >= 2;
  if (!fit && !reported_) {
    reported_ = true;
    bb::log_error(
        "OutlineSystem: needs a blur material with passes 0 and 1 and an outline material with passes 0 and 1; "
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
  const BlurSettings blur_settings{outlineSize, downsampleAmount, outlineIterations};
  if (kernels_.empty() || !(blur_settings == kernel_settings_)) {
    kernels_ = blur_kernels(outlineSize, downsampleAmount, outlineIterations);
    kernel_settings_ = blur_settings;
  }

  // Only the texels the outline can reach are worked. The layer is drawn around what it draws,
  // out to twice the blur's reach (and a few texels more): a pass reads up to its own reach
  // beyond what it writes, where the texels are left from earlier frames, so the chain's
  // results are exact out to one reach from the worked region's inner edges, which holds the
  // whole outline with room for the overlay's linear filter.
  int reach = 0;
  for (const std::vector<float>& k : kernels_) reach += static_cast<int>(k.size()) - 1;
  // The overlay reads its texels through a linear filter, from rounded screen pixels: 2 texels
  // when it is magnified, more when the textures are larger than the screen.
  const bb::Vec2 screen = ScreenDimension();
  const float ratio = std::max(static_cast<float>(renTexInput->width()) / std::max(screen.x, 1.0f),
                               static_cast<float>(renTexInput->height()) / std::max(screen.y, 1.0f));
  const int filter = 3 + static_cast<int>(std::ceil(std::clamp(ratio, 1.0f, 64.0f)));
  const int margin = std::min(2 * reach + filter, max_texture_side);

  const std::shared_ptr<bb::RenderTexture> target = camera->target();
  const unsigned mask = camera->culling_mask();
  const bb::ClearMode clear = camera->clear_mode();
  const bb::Color background = camera->background();
  camera->set_culling_mask(outlineLayer);
  camera->set_target(renTexInput);
  camera->set_clear_mode(bb::ClearMode::solid_color);
  camera->set_background(magenta);
  worked_ = camera->render_around_content(margin);
  camera->set_background(background);
  camera->set_clear_mode(clear);
  camera->set_target(target);
  camera->set_culling_mask(mask);
  // Nothing of the layer in view: no outline, nothing to draw.
  if (worked_.empty()) return true;

  // Each pass works only the texels it gets right: those whose reads fall where the pass before
  // it got them right, that is the worked region less the radii of the passes so far along each
  // axis, on its inner sides (a side at the texture's edge reads the edge's texels, drawn now).
  const bb::PixelRect& r = worked_;
  const int w = renTexOut->width(), h = renTexOut->height();
  auto less = [&r, w, h](int dx, int dy) {
    const int x0 = r.x > 0 ? r.x + dx : 0, y0 = r.y > 0 ? r.y + dy : 0;
    const int x1 = r.x + r.w < w ? r.x + r.w - dx : w, y1 = r.y + r.h < h ? r.y + r.h - dy : h;
    return bb::PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  };
  auto use = [](bb::Material& m, const std::vector<float>& kernel) {
    m.set_floats("_Weights", kernel);
    m.set_float("_Radius", static_cast<float>(kernel.size() - 1));
    return static_cast<int>(kernel.size()) - 1;
  };
  // The layer's coverage blurred along x, then (for a blur wider than one pair) along y and x
  // again, pair after pair; the composite blurs the last pair along y itself.
  int along_x = use(outline, kernels_.front()), along_y = 0;
  bool ok = bb::blit(*renTexInput, *renTexBlur, outline, 0, less(along_x, along_y));
  for (std::size_t i = 1; i < kernels_.size(); ++i) {
    along_y += use(blur, kernels_[i - 1]);
    ok = bb::blit(*renTexBlur, *renTexDownsample, blur, 1, less(along_x, along_y)) && ok;
    along_x += use(blur, kernels_[i]);
    ok = bb::blit(*renTexDownsample, *renTexBlur, blur, 0, less(along_x, along_y)) && ok;
  }
  along_y += use(outline, kernels_.back());
  outline.set_float("_Solid", solidOutline ? 1.0f : 0.0f);
  outline.set_texture("_BlurTex", renTexBlur);
  ok = bb::blit(*renTexInput, *renTexOut, outline, 1, less(along_x, along_y)) && ok;

  // The overlay's part: the layer's picture grown by the reach and 2 texels (outside it every
  // texel is clear), that is the worked region less the rest of the margin on its inner sides;
  // the composite got right the filter's few texels more around it.
  const int in = std::max(0, margin - reach - 2);
  overlay_ = less(in, in);
  return ok;
}

void OutlineSystem::on_gui() {
  // The GUI canvas already draws in pixels from the top-left, y down.
  bb::Canvas2D* out = bb::gui_canvas();
  if (!drawn_ || !out || !renTexOut || worked_.empty() || overlay_.empty()) return;
  const bb::Vec2 screen = ScreenDimension();
  // The overlay is stretched over the whole screen as ever, and clipped to where it can show.
  const float sx = screen.x / static_cast<float>(renTexOut->width());
  const float sy = screen.y / static_cast<float>(renTexOut->height());
  const float top = screen.y - static_cast<float>(overlay_.y + overlay_.h) * sy;
  out->push_clip(bb::Rect{static_cast<float>(overlay_.x) * sx, top, static_cast<float>(overlay_.w) * sx,
                          static_cast<float>(overlay_.h) * sy});
  out->draw_texture(bb::Rect{0.0f, 0.0f, screen.x, screen.y}, *renTexOut);
  out->pop_clip();
}

}  // namespace boxbots

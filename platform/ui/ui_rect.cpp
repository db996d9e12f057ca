/*
 * Works out where a UI object lies by resolving its parent's rectangle first, recursively up to
 * the canvas, and placing the anchors, size, pivot and offset inside it. Results are computed
 * afresh on each call, in canvas units, and screen_rect() then scales them to pixels.
 */
#include "platform/ui/ui_rect.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/form_rect.hpp"

namespace bb {

// The search starts at the object itself, so a canvas object finds its own canvas and the nearest
// one wins.
Canvas* UiRect::canvas() const {
  for (const SceneObject* o = &object(); o; o = o->parent())
    if (auto* c = o->get_component<Canvas>()) return c;
  return nullptr;
}

namespace {
Rect whole(const Canvas& c) {
  const Vec2 s = c.size();
  return Rect{0.0f, 0.0f, s.x, s.y};
}
}  // namespace

Rect UiRect::rect() const {
  if (auto* own_canvas = object().get_component<Canvas>()) return whole(*own_canvas);
  const SceneObject* parent = object().parent();
  if (!parent) return Rect{};
  Rect p;
  if (auto* parent_rt = parent->get_component<UiRect>())
    p = parent_rt->rect();
  else if (auto* c = parent->get_component<Canvas>())
    p = whole(*c);
  else
    return Rect{};
  // Another form's placement, when the canvas is in that form and this object has one for it.
  const FormRect* other = nullptr;
  // Looking for a FormRect first spares objects without one the walk to the canvas and the name
  // comparisons.
  bool has_forms = false;
  Engine& engine = object().engine();
  for (const auto& comp : object().components()) has_forms = has_forms || engine.as<FormRect>(*comp);
  if (has_forms)
    if (const Canvas* c = canvas(); c && c->form() != Canvas::Form::usual) {
      const std::string_view now = Canvas::form_name(c->form());
      // If several match the form, the last one is used.
      for (const auto& comp : object().components())
        if (const FormRect* f = engine.as<FormRect>(*comp); f && f->form == now) other = f;
    }
  const Vec2 a_min = other ? other->anchor_min : anchor_min, a_max = other ? other->anchor_max : anchor_max;
  const Vec2 at = other ? other->pivot : pivot, extra = other ? other->size : size,
             moved = other ? other->offset : offset;
  const Vec2 lo = p.position() + a_min * p.size();
  const Vec2 hi = p.position() + a_max * p.size();
  // In a 400 x 200 parent, centre anchors and pivot, size 100 x 50 and offset (10, 0) give lo = hi
  // = (200, 100) and a top left of (160, 75). With anchors (0,0) and (1,1), size (-20, -20) and no
  // offset, the box is 380 x 180 at (10, 10), a margin of 10 all round.
  const Vec2 box = hi - lo + extra;
  const Vec2 top_left = lo + (hi - lo) * at + moved - box * at;
  return Rect{top_left.x, top_left.y, box.x, box.y};
}

Rect UiRect::screen_rect() const {
  const Canvas* c = canvas();
  const float k = c ? c->scale_factor() : 1.0f;
  const Rect r = rect();
  return Rect{r.x * k, r.y * k, r.w * k, r.h * k};
}

void FormRect::describe(Describe<FormRect>& d) {
  d.field("form", &FormRect::form)
      .field("anchor_min", &FormRect::anchor_min)
      .field("anchor_max", &FormRect::anchor_max)
      .field("pivot", &FormRect::pivot)
      .field("size", &FormRect::size)
      .field("offset", &FormRect::offset);
}

void UiRect::describe(Describe<UiRect>& d) {
  d.field("anchor_min", &UiRect::anchor_min)
      .field("anchor_max", &UiRect::anchor_max)
      .field("pivot", &UiRect::pivot)
      .field("size", &UiRect::size)
      .field("offset", &UiRect::offset);
}

}  // namespace bb

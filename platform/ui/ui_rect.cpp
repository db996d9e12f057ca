/*
 * Works out where a UI object lies by asking its parent's rect() first, and so on up to the object
 * with the Canvas, whose size starts the chain. Nothing is cached, so a changed ancestor shows in
 * the next call.
 */
#include "platform/ui/ui_rect.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/ui/canvas.hpp"

namespace bb {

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
  // With a parent of 800 x 600 at the origin and the default fields, lo and hi are both (400,
  // 300), box is (100, 100) and top_left comes to (350, 250), which centres the box.
  const Vec2 lo = p.position() + anchor_min * p.size();
  const Vec2 hi = p.position() + anchor_max * p.size();
  const Vec2 box = hi - lo + size;
  const Vec2 top_left = lo + (hi - lo) * pivot + offset - box * pivot;
  return Rect{top_left.x, top_left.y, box.x, box.y};
}

Rect UiRect::screen_rect() const {
  const Canvas* c = canvas();
  const float k = c ? c->scale_factor() : 1.0f;
  const Rect r = rect();
  return Rect{r.x * k, r.y * k, r.w * k, r.h * k};
}

void UiRect::describe(Describe<UiRect>& d) {
  d.field("anchor_min", &UiRect::anchor_min)
      .field("anchor_max", &UiRect::anchor_max)
      .field("pivot", &UiRect::pivot)
      .field("size", &UiRect::size)
      .field("offset", &UiRect::offset);
}


}  // namespace bb

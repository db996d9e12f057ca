/*
 * Carries pointer and key input to UI components and draws them. Hit testing and drawing share one
 * order, canvases by sort order and parents before children; hits walk it backwards, so what is
 * drawn on top is found first. A press looks up its handlers from the hit object upwards and
 * remembers them per pointer, and later moves and the release go to those. Pointer events are
 * routed before keys, so a press that moves the focus decides which field the keys reach. Drawing
 * paints each canvas's graphics, then its caret and open list over them.
 */
#include "platform/ui/ui_system.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/dropdown.hpp"
#include "platform/ui/form_rect.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/modal.hpp"
#include "platform/ui/on_screen_joystick.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_input.hpp"
#include "platform/ui/ui_rect.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {

// Every UI component type is registered here, where whoever runs the UI links it in, so that
// scene files can name them even when nothing else in the program mentions a type.
BB_REGISTER_COMPONENT(Canvas);
BB_REGISTER_COMPONENT(UiRect);
BB_REGISTER_COMPONENT(FormRect);
BB_REGISTER_COMPONENT(Modal);
BB_REGISTER_COMPONENT(Text);
BB_REGISTER_COMPONENT(SpriteImage);
BB_REGISTER_COMPONENT(RawImage);
BB_REGISTER_COMPONENT(Button);
BB_REGISTER_COMPONENT(Slider);
BB_REGISTER_COMPONENT(Dropdown);
BB_REGISTER_COMPONENT(TextInput);
BB_REGISTER_COMPONENT(OnScreenJoystick);

namespace {

// `c` as an I, from the engine's lists by interface (no cast at run time).
template <class I>
I* as(const Component& c) {
  return c.object().engine().as<I>(c);
}

bool is_pointer_handler(const Component& c) {
  return as<PointerPressHandler>(c) || as<PointerDragHandler>(c) || as<PointerReleaseHandler>(c) ||
         as<PointerClickHandler>(c);
}

Rect screen_rect_of(SceneObject& o);

// A graphic decides for itself whether it catches the point; a handler that is no graphic catches
// its whole rectangle. A component that is both is judged as a graphic only.
bool catches_pointer(SceneObject& o, Vec2 screen) {
  const Rect r = screen_rect_of(o);
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* g = as<Graphic>(*c)) {
      if (g->catches_pointer(screen, r)) return true;
    } else if (is_pointer_handler(*c) && r.contains(screen)) {
      return true;
    }
  }
  return false;
}

// Enabled canvases, lowest sort order first; among equals, the earlier enabled first.
std::vector<Canvas*> canvases_in_order() {
  std::vector<Canvas*> out;
  for (const auto& c : detail::enabled_canvases())
    if (c && c->active_and_enabled()) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sort_order < b->sort_order; });
  return out;
}

// The objects of a canvas in drawing order: the canvas object, then each object before its
// children, children in order.
void collect(SceneObject& o, std::vector<SceneObject*>& out) {
  // An inactive object drops its whole subtree, both from drawing and from hits.
  if (!o.active_in_hierarchy()) return;
  out.push_back(&o);
  for (Transform* child : o.transform().children()) collect(child->object(), out);
}

std::vector<SceneObject*> drawing_order() {
  std::vector<SceneObject*> out;
  for (Canvas* c : canvases_in_order()) collect(c->object(), out);
  return out;
}

Rect screen_rect_of(SceneObject& o) {
  if (auto* rt = o.get_component<UiRect>()) return rt->screen_rect();
  if (auto* c = o.get_component<Canvas>()) {
    const Vec2 area = c->size() * c->scale_factor();
    return Rect{0.0f, 0.0f, area.x, area.y};
  }
  // An object with neither a UiRect nor a canvas gets an empty rectangle.
  return Rect{};
}

// The nearest object from `from` up to its canvas with an enabled component implementing I.
template <class I>
SceneObject* handler_object(SceneObject* from) {
  // Climbing lets a press on a label reach the button that holds it. The canvas object's own
  // components are tried before the loop stops there.
  for (SceneObject* o = from; o; o = o->parent()) {
    for (auto& c : o->components())
      if (c->enabled() && as<I>(*c)) return o;
    if (o->get_component<Canvas>()) break;
  }
  return nullptr;
}

template <class I, class F>
void deliver(SceneObject* o, F&& fn) {
  if (!o || !o->active_in_hierarchy()) return;
  // The references are checked again before each call, so a component that an earlier handler
  // removed or disabled is skipped.
  std::vector<Ref<Component>> targets;  // handlers may add components while being called
  for (auto& c : o->components())
    if (c->enabled() && as<I>(*c)) targets.emplace_back(c.get());
  for (auto& t : targets)
    if (Component* c = t.get(); c && c->enabled()) fn(*as<I>(*c));
}

Dropdown* open_dropdown() {
  for (SceneObject* o : drawing_order())
    if (auto* d = o->get_component<Dropdown>(); d && d->is_open()) return d;
  return nullptr;
}

}  // namespace

struct UiSystem::Impl {
  struct Pointer {
    // Set at the press and kept until the release, so a drag goes on reaching its object after the
    // pointer has left it.
    Ref<SceneObject> press_on, drag_on, release_on, click_on;
    Vec2 press_position{0.0f}, last{0.0f};
  };
  // Keyed by pointer id, so several touches can be held at once without mixing their targets.
  std::map<std::int64_t, Pointer> pointers;
  Ref<Control> hovered;

  void hover(SceneObject* over) {
    Control* now = nullptr;
    for (SceneObject* o = over; o && !now; o = o->parent()) {
      now = o->get_component<Control>();
      if (o->get_component<Canvas>()) break;
    }
    // Controls are told of a change only, not of each move within the same control. A hovered
    // control that has since been destroyed reads as null and is not called.
    if (hovered.get() == now) return;
    if (hovered) hovered->set_hovered(false);
    hovered.reset(now);
    if (now) now->set_hovered(true);
  }
};

UiSystem::UiSystem() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because destroying the owned Impl needs its full type.
UiSystem::~UiSystem() = default;

SceneObject* UiSystem::hit(Vec2 screen) const {
  const auto order = drawing_order();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (catches_pointer(**it, screen)) return *it;
  return nullptr;
}

void UiSystem::route(const PointerEvent& e) {
  auto& s = *impl_;
  PointerInfo data;
  data.pointer_id = e.pointer_id;
  data.position = e.position;
  switch (e.phase) {
    case PointerPhase::pressed: {
      // Returning before a pointer entry is made means this press starts no drag or click on
      // whatever lies under the list.
      if (Dropdown* d = open_dropdown()) {
        d->press_while_open(e.position);  // the open list takes the press, wherever it lands
        return;
      }
      SceneObject* over = hit(e.position);
      // The edit ends before the press is delivered, so the finish method has run by the time the
      // pressed object reacts. A press on a child of the field, such as its text, keeps the edit
      // going.
      if (TextInput* f = TextInput::focused_field()) {
        const bool inside = over && over->transform().is_child_of(f->object().transform());
        if (!inside) f->end_edit();
      }
      Impl::Pointer p;
      p.press_position = p.last = e.position;
      // Each kind of handler is looked up separately, so the four may be different ancestors of
      // the hit object.
      p.press_on.reset(handler_object<PointerPressHandler>(over));
      p.drag_on.reset(handler_object<PointerDragHandler>(over));
      p.release_on.reset(handler_object<PointerReleaseHandler>(over));
      p.click_on.reset(handler_object<PointerClickHandler>(over));
      s.pointers[e.pointer_id] = p;
      data.press_position = e.position;
      deliver<PointerPressHandler>(p.press_on.get(), [&](PointerPressHandler& h) { h.on_pointer_press(data); });
      break;
    }
    case PointerPhase::moved: {
      auto it = s.pointers.find(e.pointer_id);
      // A mouse moving with no press has no entry; it only affects hovering, below.
      if (it != s.pointers.end()) {
        data.press_position = it->second.press_position;
        // The delta is measured from this pointer's previous event, not from the press. Pressed at
        // x 10, then moved to 14 and 20, it reports 4 and then 6, while press_position stays at
        // 10.
        data.delta = e.position - it->second.last;
        it->second.last = e.position;
        deliver<PointerDragHandler>(it->second.drag_on.get(), [&](PointerDragHandler& h) { h.on_pointer_drag(data); });
      }
      break;
    }
    case PointerPhase::released: {
      auto it = s.pointers.find(e.pointer_id);
      if (it == s.pointers.end()) break;
      // Copied before the erase, which destroys the entry, since the targets are still needed by
      // the calls below.
      const Impl::Pointer p = it->second;
      s.pointers.erase(it);
      data.press_position = p.press_position;
      data.delta = e.position - p.last;
      deliver<PointerReleaseHandler>(p.release_on.get(), [&](PointerReleaseHandler& h) { h.on_pointer_release(data); });
      // A click needs the release to lead to the same handler object as the press; pressing a
      // button's label and releasing on its background still counts. The hit test runs after the
      // release handlers, so an object they hide gets no click.
      if (p.click_on && handler_object<PointerClickHandler>(hit(e.position)) == p.click_on.get())
        deliver<PointerClickHandler>(p.click_on.get(), [&](PointerClickHandler& h) { h.on_pointer_click(data); });
      break;
    }
  }
  // Only the mouse hovers. Testing after delivery takes account of objects the handlers have just
  // shown or hidden.
  if (e.pointer_id == mouse_pointer_id) s.hover(hit(e.position));
}

void UiSystem::pump_events() {
  Input& in = input();
  // Held in a separate list, so the loop does not depend on the input's own list staying unchanged
  // while handlers run.
  const std::vector<PointerEvent> events = in.pointer_events();
  for (const auto& e : events) route(e);
  for (const KeyPress& k : in.key_presses()) {
    // Looked up again for each key, because a key may end the edit: after enter, the remaining
    // keys are dropped unless the finish method focused another field, which then receives them.
    TextInput* f = TextInput::focused_field();
    if (!f) break;
    f->apply(k);
  }
}

void UiSystem::draw_overlay() {
  Canvas2D* out = gui_canvas();
  if (!out) return;
  for (Canvas* canvas : canvases_in_order()) {
    std::vector<SceneObject*> objects;
    collect(canvas->object(), objects);
    // Tints are gathered in a pass of their own because a control may tint a graphic that is drawn
    // before the control itself is reached.
    std::unordered_map<const Graphic*, Color> tints;
    for (SceneObject* o : objects)
      for (auto& c : o->components())
        if (auto* sel = as<Control>(*c); sel && sel->enabled())
          if (const Graphic* g = sel->tinted_graphic()) tints[g] = sel->tint();
    const float scale = canvas->scale_factor();
    TextInput* editing = nullptr;
    Dropdown* listing = nullptr;
    for (SceneObject* o : objects) {
      const Rect r = screen_rect_of(*o);
      for (auto& c : o->components()) {
        if (!c->enabled()) continue;
        if (auto* g = as<Graphic>(*c)) {
          auto t = tints.find(g);
          g->draw(*out, r, t == tints.end() ? colors::white : t->second, scale);
        } else if (auto* f = as<TextInput>(*c); f && f->focused()) {
          // Only noted here and drawn after the loop, so the canvas's later graphics cannot cover
          // the caret or the list.
          editing = f;
        } else if (auto* d = as<Dropdown>(*c); d && d->is_open()) {
          listing = d;
        }
      }
    }
    if (editing && editing->text_component) {
      // Selection under the caret, the caret blinking twice a second.
      const Rect tr = editing->text_component->object().get_component<UiRect>()
                          ? editing->text_component->object().get_component<UiRect>()->screen_rect()
                          : Rect{};
      const float px = editing->text_component->font_size * scale;
      const float line = out->font().line_height(px);
      // Centres the line in the box's height: a box at y 100, 40 high, with a 24 pixel line gives
      // 108.
      const float top = tr.y + (tr.h - line) * 0.5f;
      const auto [a, b] = editing->selection();
      // A long text scrolls inside its box: so do its selection and caret.
      out->push_clip(Rect{tr.x - px / 16.0f, tr.y, tr.w + px / 8.0f, tr.h});
      // The clip reaches px / 16 beyond each side of the box, so a caret at either end is not cut
      // off: at px 32 that is 2 pixels, the width of the caret.
      if (a != b) {
        const float x0 = editing->screen_x_of(a), x1 = editing->screen_x_of(b);
        out->fill_rect(Rect{x0, top, x1 - x0, line}, editing->selection_color);
      }
      // The caret shows during the first half of each second: at 12.3 it is drawn, at 12.7 it is
      // not. It is at least one pixel wide, so small text keeps a visible caret.
      if (std::fmod(time().now, 1.0) < 0.5)
        out->fill_rect(Rect{editing->screen_x_of(editing->caret()), top, std::max(1.0f, px / 16.0f), line},
                       editing->caret_color);
      out->pop_clip();
    }
    if (listing) {
      const Vec2 mouse = input().pointer_position();
      for (std::size_t i = 0; i < listing->options.size(); ++i) {
        const Rect row = listing->option_rect(i);
        // Without a caption to copy the size from, the text takes 60% of the row: 18 pixels in a
        // row of 30.
        const float px = listing->caption_text ? listing->caption_text->font_size * scale : row.h * 0.6f;
        Color bg = listing->list_color;
        if (row.contains(mouse) || static_cast<std::int32_t>(i) == listing->value()) bg = bg * 1.6f;
        // Alpha is set after the brightening, so the list is opaque whatever list_color holds and
        // the graphics beneath do not show through.
        bg.a = 1.0f;
        out->fill_rect(row, bg);
        // A row 200 wide and 40 high leaves 10 at each side and 180 for the text.
        const float inset = row.h * 0.25f;
        const Rect text_rect{row.x + inset, row.y, row.w - 2 * inset, row.h};
        out->draw_text(listing->options[i], text_rect, px, listing->option_text_color, TextAlign::start,
                       TextAlign::center);
        // The notes may be fewer than the options, so the index is checked first. A note shares
        // the option's rectangle, smaller and at the opposite end.
        if (i < listing->option_notes.size() && !listing->option_notes[i].empty())
          out->draw_text(listing->option_notes[i], text_rect, px * 0.8f, listing->option_text_color * 0.75f,
                         TextAlign::end, TextAlign::center);
      }
    }
  }
}

}  // namespace bb

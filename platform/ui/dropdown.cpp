/*
 * Keeps a dropdown's selected index, its caption and the state of its open list. A click toggles
 * the list; while it is open, presses are tested against the row rectangles, and a hit goes
 * through pick(), which closes the list, stores the index and then calls the bound method. Setting
 * the value directly only updates the index and caption.
 */
#include "platform/ui/dropdown.hpp"

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

void Dropdown::set_value(std::int32_t index) {
  const auto n = static_cast<std::int32_t>(options.size());
  // An empty list needs its own case, because std::clamp requires its upper bound not to lie below
  // the lower one. With 3 options, index 7 becomes 2.
  value_ = n == 0 ? -1 : std::clamp(index, 0, n - 1);
  show_caption();
}

void Dropdown::show_caption() {
  // `options` is public and can shrink after the index was stored, so the index is checked again
  // here.
  if (caption_text && value_ >= 0 && static_cast<std::size_t>(value_) < options.size())
    caption_text->text = options[static_cast<std::size_t>(value_)];
}

void Dropdown::pick(std::int32_t index) {
  open_ = false;
  // An index outside the options still closes the list, but leaves the value alone and calls
  // nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= options.size()) return;
  play_click();
  set_value(index);
  call_bound_method(on_change_target, on_change_method, {value_}, str("dropdown '", object().name(), "'"));
}

void Dropdown::open() {
  if (accepts_input && !options.empty()) open_ = true;
}

Rect Dropdown::option_rect(std::size_t i) const {
  auto* rt = object().get_component<UiRect>();
  if (!rt) return Rect{};
  const Rect r = rt->screen_rect();
  const float list_height = r.h * static_cast<float>(options.size());
  // With a row at y 500, 40 high, 5 options and a 600 high screen, the list would end at 740, so
  // it opens upwards from y 300. When neither side has room, it goes below.
  const bool room_below = r.bottom() + list_height <= screen_size().y || r.y < list_height;
  const float top = room_below ? r.bottom() : r.y - list_height;
  return Rect{r.x, top + r.h * static_cast<float>(i), r.w, r.h};
}

bool Dropdown::press_while_open(Vec2 screen) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (option_rect(i).contains(screen)) {
      pick(static_cast<std::int32_t>(i));
      return true;
    }
  close();
  return true;
}

void Dropdown::awake() {
  // A configured value survives; out of range it is clamped like set_value.
  set_value(value_);
}

void Dropdown::on_disable() {
  Control::on_disable();
  open_ = false;
}

void Dropdown::on_pointer_click(const PointerInfo& /*e*/) {
  if (accepts_input) play_click();
  if (open_)
    close();
  else
    open();
}

void Dropdown::describe(Describe<Dropdown>& d) {
  describe_control(d);
  d.field("options", &Dropdown::options)
      .field("value", &Dropdown::value_)
      .field("caption_text", &Dropdown::caption_text)
      .field("on_change_target", &Dropdown::on_change_target)
      .field("on_change_method", &Dropdown::on_change_method)
      .field("list_color", &Dropdown::list_color)
      .field("option_text_color", &Dropdown::option_text_color);
}

}  // namespace bb

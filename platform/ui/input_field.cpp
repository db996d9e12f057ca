/*
 * Edits one line of UTF-8 text with a caret, a selection and clipboard keys. Typing, pasting and
 * deleting all go through replace_selection(), which filters the text, applies the character
 * limit, updates the shown text and calls the change method. One field per thread has the focus:
 * focus() starts SDL text input and end_edit() stops it and reports the final text. Caret and
 * anchor are byte offsets that must stay on character boundaries, and the selection is what lies
 * between them.
 */
#include "platform/ui/input_field.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/gfx/font.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"

namespace bb {
namespace {

thread_local Ref<InputField> focused_ref;
thread_local bool keyboard_requested = false;

// In UTF-8 every byte of a character after its first has the form 10xxxxxx, so a byte that fails
// this test starts a character.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back over one whole character: in "aé", 3 bytes long, offset 3 goes to 2, a continuation
// byte, and then to 1. At 0 it stays.
std::size_t prev_boundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(s[i])) --i;
  return i;
}

std::size_t next_boundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && continuation(s[i])) ++i;
  return i;
}

std::size_t characters(std::string_view s) {
  // Counts the bytes that start a character, so "aé" gives 2, not 3.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
}

// Typed or pasted text without line breaks, tabs or other control characters.
std::string printable(std::string_view s) {
  std::string out;
  // The cast matters: where char is signed, the bytes of non-ASCII characters are negative and
  // would be dropped as control characters.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

std::string clipboard() {
  // SDL allocates this string and the caller must free it, so it is copied first.
  char* t = SDL_GetClipboardText();
  std::string s = t ? t : "";
  SDL_free(t);
  return s;
}

}  // namespace

InputField* InputField::focused_field() { return focused_ref.get(); }
bool screen_keyboard_requested() { return keyboard_requested && focused_ref; }

// Replaces the whole text from code, cut to the limit in characters, without calling the change
// method. A limit of 0 or less means none.
void InputField::set_text(std::string text) {
  text_ = printable(text);
  if (character_limit > 0) {
    std::size_t i = 0, n = 0;
    while (i < text_.size() && n < static_cast<std::size_t>(character_limit)) {
      i = next_boundary(text_, i);
      ++n;
    }
    text_.resize(i);
  }
  caret_ = anchor_ = text_.size();
  show();
}

bool InputField::focused() const { return focused_ref.get() == this; }

void InputField::focus() {
  if (focused() || !interactable) return;
  // The other field must finish first: its end_edit() clears the shared focus and stops text
  // input, which would undo the lines below.
  if (InputField* other = focused_field()) other->end_edit();
  focused_ref.reset(this);
  keyboard_requested = is_phone();
  SDL_StartTextInput();
}

void InputField::end_edit() {
  if (!focused()) return;
  // The focus is given up before the bound method runs, so if that method disables this field, the
  // nested end_edit() returns at once instead of reporting twice.
  focused_ref.reset();
  keyboard_requested = false;
  SDL_StopTextInput();
  anchor_ = caret_;
  call_bound_method(on_end_edit_target, on_end_edit_method, {text_}, str("input field '", object().name(), "'"));
}

// The caret may be on either side of the anchor; the result is ordered, start first.
std::pair<std::size_t, std::size_t> InputField::selection() const { return std::minmax(caret_, anchor_); }

std::string InputField::selected_text() const {
  const auto [a, b] = selection();
  return text_.substr(a, b - a);
}

void InputField::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void InputField::set_caret(std::size_t index) {
  // An index past the end goes to the end, and one inside a character moves back to its first
  // byte.
  index = std::min(index, text_.size());
  while (index > 0 && index < text_.size() && continuation(text_[index])) --index;
  caret_ = anchor_ = index;
}

void InputField::replace_selection(std::string_view with) {
  const auto [a, b] = selection();
  std::string insert = printable(with);
  if (character_limit > 0) {
    // Characters still allowed once the selection is gone: limit 5, text "hello" with 2 selected
    // leaves 5 - 3 = 2. The inner min keeps the unsigned subtraction from wrapping when the text
    // is already over the limit.
    const std::size_t room = static_cast<std::size_t>(character_limit) -
                             std::min<std::size_t>(static_cast<std::size_t>(character_limit),
                                                   characters(text_) - characters(text_.substr(a, b - a)));
    std::size_t i = 0, n = 0;
    while (i < insert.size() && n < room) {
      i = next_boundary(insert, i);
      ++n;
    }
    insert.resize(i);
  }
  // Nothing to insert and nothing to remove, as with backspace at the start: no change is
  // reported.
  if (insert.empty() && a == b) return;
  text_.replace(a, b - a, insert);
  caret_ = anchor_ = a + insert.size();
  changed();
}

void InputField::type(std::string_view utf8) {
  if (!utf8.empty()) replace_selection(utf8);
}

void InputField::apply(const KeyPress& k) {
  // A key press that carries text is typed, and its key code is ignored.
  if (!k.text.empty()) return type(k.text);
  const auto [a, b] = selection();
  const bool has_selection = a != b;
  switch (k.key) {
    case Key::left:
      // Without shift, an arrow key collapses a selection to its near edge instead of moving past
      // it. With shift only the caret moves, so the selection grows or shrinks from the anchor.
      caret_ = !k.shift && has_selection ? a : prev_boundary(text_, caret_);
      if (!k.shift) anchor_ = caret_;
      break;
    case Key::right:
      caret_ = !k.shift && has_selection ? b : next_boundary(text_, caret_);
      if (!k.shift) anchor_ = caret_;
      break;
    case Key::home:
      caret_ = 0;
      if (!k.shift) anchor_ = caret_;
      break;
    case Key::end:
      caret_ = text_.size();
      if (!k.shift) anchor_ = caret_;
      break;
    case Key::backspace:
      // With no selection, the character before the caret is selected first, so both cases delete
      // through the same call.
      if (!has_selection) anchor_ = prev_boundary(text_, caret_);
      replace_selection("");
      break;
    case Key::delete_key:
      if (!has_selection) anchor_ = next_boundary(text_, caret_);
      replace_selection("");
      break;
    case Key::enter:
    case Key::escape:
      // Both keys keep the text and report it; escape does not restore what was there before.
      end_edit();
      break;
    case Key::a:
      if (k.ctrl) select_all();
      break;
    case Key::c:
      if (k.ctrl && has_selection) SDL_SetClipboardText(selected_text().c_str());
      break;
    case Key::x:
      if (k.ctrl && has_selection) {
        SDL_SetClipboardText(selected_text().c_str());
        replace_selection("");
      }
      break;
    case Key::v:
      if (k.ctrl) type(clipboard());
      break;
    default:
      break;
  }
}

void InputField::changed() {
  show();
  call_bound_method(on_change_target, on_change_method, {text_}, str("input field '", object().name(), "'"));
}

void InputField::show() {
  if (text_component) text_component->text = text_;
  // The placeholder's object is active only while the text is empty.
  if (placeholder) placeholder->object().set_active(text_.empty());
}

// Passes a configured text through the same filter and limit as one set from code.
void InputField::awake() { set_text(text_); }

void InputField::on_disable() {
  Selectable::on_disable();
  // Disabling a focused field ends the edit, so its end-edit method is called here too.
  end_edit();
}

// Finds where the shown text starts on screen and its font size in pixels. It fails without a text
// component or its rectangle. Centred text 100 wide in a rectangle 300 wide starts 100 from the
// left edge.
bool InputField::layout(Rect& rect, float& start_x, float& px) const {
  const Text* shown = text_component.get();
  auto* rt = shown ? shown->object().get_component<RectTransform>() : nullptr;
  if (!rt) return false;
  rect = rt->screen_rect();
  const Canvas* c = rt->canvas();
  px = shown->font_size * (c ? c->scale_factor() : 1.0f);
  const float width = Font::default_font().measure(text_, px).x;
  start_x = shown->horizontal_align <= 0   ? rect.x
            : shown->horizontal_align == 1 ? rect.x + (rect.w - width) * 0.5f
                                           : rect.right() - width;
  return true;
}

float InputField::screen_x_of(std::size_t index) const {
  Rect r;
  float start = 0.0f, px = 0.0f;
  if (!layout(r, start, px)) return 0.0f;
  return start + Font::default_font().caret_x(text_, index, px);
}

void InputField::on_pointer_press(const PointerEventData& e) {
  Selectable::on_pointer_press(e);
  if (!interactable) return;
  focus();
  // The caret goes to the character boundary nearest the pointer on the shown text.
  Rect r;
  float start = 0.0f, px = 0.0f;
  // Without a layout the pointer cannot be matched to a character, so the caret goes to the end.
  if (!layout(r, start, px)) return set_caret(text_.size());
  set_caret(Font::default_font().index_at(text_, e.position.x - start, px));
}

void InputField::describe(Describe<InputField>& d) {
  describe_selectable(d);
  d.field("text", &InputField::text_)
      .field("character_limit", &InputField::character_limit)
      .field("text_component", &InputField::text_component)
      .field("placeholder", &InputField::placeholder)
      .field("on_change_target", &InputField::on_change_target)
      .field("on_change_method", &InputField::on_change_method)
      .field("on_end_edit_target", &InputField::on_end_edit_target)
      .field("on_end_edit_method", &InputField::on_end_edit_method)
      .field("caret_color", &InputField::caret_color)
      .field("selection_color", &InputField::selection_color);
}


}  // namespace bb

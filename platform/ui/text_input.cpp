/*
 * Edits a line of UTF-8 text kept as a string plus two byte offsets, the caret and the anchor; the
 * selection is what lies between them. Keys and pastes end in replace_selection, while edits from
 * the page arrive whole through take_edit; both filter out control characters, hold the text to
 * the limit, then refresh the display and call the change method. Which field is focused, and
 * whether a keyboard was requested, is shared state of the engine, so focus() ends another field's
 * edit before claiming it. The frame update first exchanges text with the page, then sets the
 * scroll that layout() uses to map between screen x and byte offsets.
 */
#include "platform/ui/text_input.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/device/page_text_entry.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/gfx/font.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_rect.hpp"
#include "platform/ui/ui_registry.hpp"

namespace bb {
namespace {

// UTF-8 marks the second and later bytes of a character with the top bits 10. For é, stored as C3
// A9, C3 & C0 is C0 (a start) and A9 & C0 is 80 (a continuation).
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the start of the character. In "aé" (3
// bytes) offset 3 goes to 2, which is inside é, and then to 1.
std::size_t prev_boundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(s[i])) --i;
  return i;
}

// Moves on at least one byte unless already at the end, so loops built on it finish.
std::size_t next_boundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && continuation(s[i])) ++i;
  return i;
}

std::size_t characters(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
}

// Typed or pasted text without line breaks, tabs or other control characters.
std::string printable(std::string_view s) {
  std::string out;
  // The comparison is unsigned because char may be signed: bytes from 0x80 up would then be
  // negative, count as below 0x20, and every non-ASCII character would be lost.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

// The first `limit` characters of `s` (all of it when the limit is 0).
std::string limited(std::string s, std::int32_t limit) {
  if (limit <= 0) return s;
  // Cuts only on character boundaries. With limit 2, "aéb" moves i from 0 to 1 to 3, leaving "aé"
  // in 3 bytes.
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < static_cast<std::size_t>(limit)) {
    i = next_boundary(s, i);
    ++n;
  }
  s.resize(i);
  return s;
}

// SDL allocates the returned string, so it is copied and then released with SDL_free; a null
// result becomes an empty string.
std::string clipboard() {
  char* t = SDL_GetClipboardText();
  std::string s = t ? t : "";
  SDL_free(t);
  return s;
}

}  // namespace

TextInput* TextInput::focused_field() { return detail::ui_state().focused.get(); }
// The flag alone is not enough: if the focused field was destroyed without ending its edit, the
// flag stays set while the reference reads null.
bool screen_keyboard_requested() { return detail::ui_state().keyboard_requested && detail::ui_state().focused; }

void TextInput::set_text(const std::string& text) {
  text_ = limited(printable(text), max_characters);
  // Both offsets move, since the old ones could lie beyond the end of the new text.
  caret_ = anchor_ = text_.size();
  show();
}

bool TextInput::focused() const { return detail::ui_state().focused.get() == this; }

void TextInput::focus() {
  if (focused() || !accepts_input) return;
  // The other field goes first: its end_edit clears the shared focus and flag and stops SDL text
  // input, which would undo this field's setup if it ran later.
  if (TextInput* other = focused_field()) other->end_edit();
  detail::ui_state().focused.reset(this);
  detail::ui_state().keyboard_requested = is_phone();
  SDL_StartTextInput();
  if (detail::ui_state().keyboard_requested) begin_page_text_entry(text_, caret_);
}

void TextInput::end_edit() {
  if (!focused()) return;
  // Focus is cleared before the finish method runs, so a nested end_edit returns at once and the
  // method is not called twice.
  detail::ui_state().focused.reset();
  if (detail::ui_state().keyboard_requested) end_page_text_entry();
  detail::ui_state().keyboard_requested = false;
  SDL_StopTextInput();
  anchor_ = caret_;
  call_bound_method(on_finish_target, on_finish_method, {text_}, str("input field '", object().name(), "'"));
}

// The caret lies before the anchor after selecting leftwards; ordering them lets callers use b - a
// as a length. Caret 2 and anchor 5 give (2, 5).
std::pair<std::size_t, std::size_t> TextInput::selection() const { return std::minmax(caret_, anchor_); }

std::string TextInput::selected_text() const {
  const auto [a, b] = selection();
  return text_.substr(a, b - a);
}

void TextInput::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void TextInput::set_caret(std::size_t index) {
  index = std::min(index, text_.size());
  while (index > 0 && index < text_.size() && continuation(text_[index])) --index;
  caret_ = anchor_ = index;
}

void TextInput::replace_selection(std::string_view with) {
  const auto [a, b] = selection();
  std::string insert = printable(with);
  if (max_characters > 0) {
    // Room is the limit less the characters that survive the replacement. With limit 10 and 8
    // characters, 3 of them selected, 5 remain and 5 may be inserted. The inner min keeps the
    // unsigned subtraction from wrapping when the text is already over the limit.
    const std::size_t room = static_cast<std::size_t>(max_characters) -
                             std::min<std::size_t>(static_cast<std::size_t>(max_characters),
                                                   characters(text_) - characters(text_.substr(a, b - a)));
    std::size_t i = 0, n = 0;
    while (i < insert.size() && n < room) {
      i = next_boundary(insert, i);
      ++n;
    }
    insert.resize(i);
  }
  // Backspace at the start and delete at the end land here, so they do not call the change method.
  if (insert.empty() && a == b) return;
  text_.replace(a, b - a, insert);
  caret_ = anchor_ = a + insert.size();
  changed();
}

void TextInput::type(std::string_view utf8) {
  // Without this check, pasting from an empty clipboard would delete the selection.
  if (!utf8.empty()) replace_selection(utf8);
}

void TextInput::apply(const KeyPress& k) {
  if (!k.text.empty()) return type(k.text);
  const auto [a, b] = selection();
  const bool has_selection = a != b;
  switch (k.key) {
    case Key::left:
      // Without shift, an arrow collapses a selection to its edge instead of stepping: with bytes
      // 1 to 4 selected, left goes to 1 and right to 4. With shift, the anchor stays and just the
      // caret moves.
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
      // Selects the previous character so that deletion takes the same path as removing a
      // selection.
      if (!has_selection) anchor_ = prev_boundary(text_, caret_);
      replace_selection("");
      break;
    case Key::delete_key:
      if (!has_selection) anchor_ = next_boundary(text_, caret_);
      replace_selection("");
      break;
    case Key::enter:
    case Key::escape: end_edit(); break;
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
    default: break;
  }
}

void TextInput::take_edit(std::string_view text, std::size_t selection_start, std::size_t selection_end) {
  const std::string before = text_;
  text_ = limited(printable(text), max_characters);
  // An offset into `text` is where the same characters end in the kept text.
  const auto kept = [&](std::size_t i) {
    // Filtering the part before the offset shows how many of its bytes survive. For "a<tab>b",
    // offset 2 covers "a" and the tab, so it maps to 1. The loop then backs out of the middle of a
    // character.
    std::size_t at = std::min(printable(text.substr(0, std::min(i, text.size()))).size(), text_.size());
    while (at > 0 && at < text_.size() && continuation(text_[at])) --at;
    return at;
  };
  anchor_ = kept(selection_start);
  caret_ = kept(selection_end);
  if (text_ != before) changed();
}

void TextInput::exchange_with_page() {
  // The player's edit is taken before anything is shown, or the old text would overwrite it. What
  // is shown afterwards is the filtered and limited outcome.
  if (std::optional<PageTextEdit> edit = take_page_text_edit()) {
    take_edit(edit->text, edit->selection_start, edit->selection_end);
    if (edit->finished) return end_edit();
  }
  const auto [a, b] = selection();
  show_page_text(text_, a, b);
}

void TextInput::changed() {
  show();
  call_bound_method(on_change_target, on_change_method, {text_}, str("input field '", object().name(), "'"));
}

void TextInput::show() {
  if (text_component) text_component->text = text_;
  if (placeholder) placeholder->object().set_active(text_.empty());
}

void TextInput::awake() {
  if (text_component) text_component->scrolls = true;
  set_text(text_);
}

void TextInput::update() {
  if (focused() && detail::ui_state().keyboard_requested) exchange_with_page();
  Text* shown = text_component.get();
  auto* rt = shown ? shown->object().get_component<UiRect>() : nullptr;
  const Canvas* c = rt ? rt->canvas() : nullptr;
  if (!rt || !c) return;
  // Only the field being edited follows its caret: any other shows its text from the start, and
  // is not measured every frame.
  if (!focused()) {
    shown->scroll_x = 0.0f;
    return;
  }
  const float scale = c->scale_factor();
  const float box = rt->screen_rect().w;
  const float px = shown->font_size * scale;
  const Font& font = Font::default_font();
  const float width = font.measure(text_, px).x;
  float scroll = 0.0f;  // pixels
  if (width > box) {
    const float caret = font.caret_x(text_, caret_, px);
    // The first clamp keeps the caret inside the box with the least movement, the second avoids
    // blank space at either end. With width 300, box 100, caret 250 and scroll 0, the range 150 to
    // 250 gives 150, which also fits 0 to 200.
    scroll = std::clamp(shown->scroll_x * scale, caret - box, caret);
    scroll = std::clamp(scroll, 0.0f, width - box);
  }
  shown->scroll_x = scroll / scale;
}

void TextInput::on_disable() {
  Control::on_disable();
  end_edit();
}

bool TextInput::layout(Rect& rect, float& start_x, float& px) const {
  const Text* shown = text_component.get();
  auto* rt = shown ? shown->object().get_component<UiRect>() : nullptr;
  if (!rt) return false;
  rect = rt->screen_rect();
  const Canvas* c = rt->canvas();
  px = shown->font_size * (c ? c->scale_factor() : 1.0f);
  const float width = Font::default_font().measure(text_, px).x;
  if (width > rect.w) {  // scrolled as the text component draws it
    // scroll_x is in canvas units; px / font_size is the canvas scale and turns it into pixels.
    start_x = rect.x - shown->scroll_x * px / shown->font_size;
    return true;
  }
  // With a box at x 10, 100 wide, and text 40 wide, the start is 10 at the left, 40 centred and 70
  // at the right.
  start_x = shown->horizontal_align <= 0   ? rect.x
            : shown->horizontal_align == 1 ? rect.x + (rect.w - width) * 0.5f
                                           : rect.right() - width;
  return true;
}

float TextInput::screen_x_of(std::size_t index) const {
  Rect r;
  float start = 0.0f, px = 0.0f;
  if (!layout(r, start, px)) return 0.0f;
  return start + Font::default_font().caret_x(text_, index, px);
}

void TextInput::on_pointer_press(const PointerInfo& e) {
  Control::on_pointer_press(e);
  if (!accepts_input) return;
  // Read before focus(), which would make it true for a first press too; that press already opens
  // text entry inside focus().
  const bool was_focused = focused();
  focus();
  set_caret(index_at(e.position.x));
  // A tap on the field being edited brings back a keyboard the player put away.
  if (was_focused && detail::ui_state().keyboard_requested) begin_page_text_entry(text_, caret_);
}

void TextInput::on_pointer_drag(const PointerInfo& e) {
  if (focused()) caret_ = index_at(e.position.x);  // the selection runs from the press to here
}

// The character boundary nearest a screen x on the shown text (the end without a text component).
std::size_t TextInput::index_at(float screen_x) const {
  Rect r;
  float start = 0.0f, px = 0.0f;
  if (!layout(r, start, px)) return text_.size();
  return std::min(Font::default_font().index_at(text_, screen_x - start, px), text_.size());
}

void TextInput::describe(Describe<TextInput>& d) {
  describe_control(d);
  d.field("text", &TextInput::text_)
      .field("max_characters", &TextInput::max_characters)
      .field("text_component", &TextInput::text_component)
      .field("placeholder", &TextInput::placeholder)
      .field("on_change_target", &TextInput::on_change_target)
      .field("on_change_method", &TextInput::on_change_method)
      .field("on_finish_target", &TextInput::on_finish_target)
      .field("on_finish_method", &TextInput::on_finish_method)
      .field("caret_color", &TextInput::caret_color)
      .field("selection_color", &TextInput::selection_color);
}

}  // namespace bb

#pragma once
// A one-line text field. A press focuses it and puts the caret at the pointer, a drag selects up
// to the pointer; while focused it
// takes typed text and editing keys: left/right (with shift: extend the selection), home/end,
// backspace/delete, ctrl+A (select all), ctrl+C / ctrl+X / ctrl+V (the system clipboard), and
// enter or escape, which end the edit. A press elsewhere ends the edit too.
//
// Positions (caret, selection) are byte offsets into the UTF-8 text, always on character
// boundaries. `max_characters` counts characters; 0 means none.
//
// The bound methods get the text: "on_change_*" after each edit, "on_finish_*" when the edit
// ends. Focusing asks for text entry, which on phones brings up the on-screen keyboard; in a
// browser that is the page's own text field (platform/device/page_text_entry.hpp), kept in step
// with this one each frame.
//
// A text wider than the field scrolls inside it (nothing is drawn outside the text's box): while
// editing, so that the caret stays in view; otherwise from its start.

#include <string>
#include <string_view>
#include <utility>

#include "platform/input/input.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/method_binding.hpp"
#include "platform/ui/text.hpp"

namespace bb {

class TextInput : public Control, public PointerDragHandler {
  BB_COMPONENT(TextInput)
 public:
  std::int32_t max_characters = 0;
  Ref<Text> text_component;  // shows the text
  Ref<Graphic> placeholder;  // shown while the text is empty
  Ref<SceneObject> on_change_target;
  std::string on_change_method;
  Ref<SceneObject> on_finish_target;
  std::string on_finish_method;
  Color caret_color{1.0f, 1.0f, 1.0f, 1.0f};
  Color selection_color{0.35f, 0.55f, 1.0f, 0.45f};

  const std::string& text() const { return text_; }
  // Replaces the text from code (cut to the limit); no bound method is called.
  void set_text(const std::string& text);

  bool focused() const;
  void focus();
  void end_edit();

  std::size_t caret() const { return caret_; }
  // The selected byte range [first, second); empty when nothing is selected.
  std::pair<std::size_t, std::size_t> selection() const;
  std::string selected_text() const;
  void select_all();
  // Moves the caret (to the nearest character boundary at or before `index`), dropping the selection.
  void set_caret(std::size_t index);

  // Screen x of the caret placed at byte `index` of the shown text; what the caret is drawn at.
  float screen_x_of(std::size_t index) const;

  // Editing, as from the keyboard.
  void type(std::string_view utf8);
  void apply(const KeyPress& key);
  // Takes an edit made outside the game (the page's text field): the whole text and the selection,
  // held to the limit and the characters typing allows; the change method is called when the
  // text changed.
  void take_edit(std::string_view text, std::size_t selection_start, std::size_t selection_end);

  void awake() override;
  void update() override;
  void on_disable() override;
  void on_pointer_press(const PointerInfo& e) override;
  void on_pointer_drag(const PointerInfo& e) override;
  static void describe(Describe<TextInput>& d);

  // The field being edited in the current engine, or null.
  static TextInput* focused_field();

 private:
  void replace_selection(std::string_view with);
  void changed();
  // Takes what the player did in the page's field, and shows the outcome there.
  void exchange_with_page();
  void show();
  // Where the shown text starts on screen and its pixel size; false without a text component.
  bool layout(Rect& rect, float& start_x, float& px) const;
  std::size_t index_at(float screen_x) const;
  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;  // the other end of the selection
};

// Whether text entry asks for the on-screen keyboard now: a field is focused on a phone.
bool screen_keyboard_requested();

}  // namespace bb

#pragma once
// Text entry through the page, for phones in a browser: SDL opens no on-screen keyboard there, so
// while a text field is edited a text field of the page (out of sight, but focusable) holds the
// focus, which brings up the phone's keyboard. What the player does in it (keys, the keyboard's
// compositions and suggestions, pastes, moving the caret) is read back each frame, and what the
// game makes of it is written back, so the two hold the same text. Native builds have no page:
// every call does nothing.
//
// Offsets are byte offsets into the UTF-8 text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bb {

struct PageTextEdit {
  std::string text;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
  bool finished = false;  // Enter or Escape, or the page's field lost the focus to the page
};

// Focuses the page's field, holding `text` with the caret at `caret`.
void begin_page_text_entry(std::string_view text, std::size_t caret);
// Takes the focus from the page's field (nothing when it is not being edited).
void end_page_text_entry();
// What the player changed in the page's field since the last call, or since it was last shown.
std::optional<PageTextEdit> take_page_text_edit();
// Shows the game's text and selection in the page's field (left alone where they are the same).
void show_page_text(std::string_view text, std::size_t selection_start, std::size_t selection_end);

}  // namespace bb

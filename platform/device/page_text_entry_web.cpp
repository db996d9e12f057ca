// Browser: the page's field is an <input> made on first use, out of sight (transparent, one pixel,
// no pointer events) but focusable, with a 16 px font so that phones do not zoom in on it. Its
// keys stop there: SDL listens on the window and would take them as the game's keys too. The
// game polls the field each frame; it compares the field with what it last saw rather than
// counting events, since moving the caret, pasting and a keyboard's compositions each raise
// different ones (or none). Browsers that open the keyboard only for a focus made in a gesture
// get the focus again at the end of the tap that began the edit (within a second of its start).
#include <emscripten/emscripten.h>

#include <string>
#include <utility>

#include "platform/device/page_text_entry.hpp"

namespace bb {
namespace {
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(void, bb_page_entry_begin, (const char* text, const char* before_caret), {
  let e = Module.bbTextEntry;
  if (!e) {
    const input = document.createElement("input");
    input.type = "text";
    input.id = "boxbots-text-entry";
    input.tabIndex = -1;
    input.spellcheck = false;
    input.setAttribute("autocomplete", "off");
    input.setAttribute("autocapitalize", "off");
    input.setAttribute("autocorrect", "off");
    input.setAttribute("enterkeyhint", "done");
    input.style.cssText = "position:fixed;left:0;bottom:0;width:1px;height:1px;margin:0;padding:0;border:0;" +
      "opacity:0;color:transparent;background:transparent;caret-color:transparent;font-size:16px;" +
      "pointer-events:none;-webkit-user-select:text;user-select:text;";
    e = Module.bbTextEntry = { input: input, open: false, finished: false, pendingUntil: 0, leaving: false, seen: null };
    input.addEventListener("keydown", (event) => {
      event.stopPropagation();
      if ((event.key === "Enter" || event.key === "Escape") && !event.isComposing) {
        event.preventDefault();
        if (e.open) e.finished = true;
      }
    });
    input.addEventListener("keyup", (event) => event.stopPropagation());
    input.addEventListener("keypress", (event) => event.stopPropagation());
    // Focus going elsewhere in the page (a phone's Done button) ends the edit; the page itself
    // losing it (another app, to copy a share code) does not.
    input.addEventListener("blur", () => {
      if (e.open && !e.leaving && document.hasFocus()) e.finished = true;
    });
    // The tap that began the edit ends after the game saw it begin (a frame later): focusing
    // again there is focusing in a gesture.
    const refocus = () => {
      if (!e.open || performance.now() > e.pendingUntil) return;
      e.pendingUntil = 0;
      if (document.activeElement === input) {
        e.leaving = true;
        input.blur();
        e.leaving = false;
      }
      input.focus({ preventScroll: true });
    };
    window.addEventListener("touchend", refocus, true);
    window.addEventListener("pointerup", refocus, true);
    document.body.appendChild(input);
  }
  const input = e.input;
  const value = UTF8ToString(text);
  const caret = UTF8ToString(before_caret).length;
  e.open = true;
  e.finished = false;
  e.pendingUntil = performance.now() + 1000;
  input.value = value;
  // Focused already (a tap on the field being edited): again, so that a keyboard put away comes back.
  if (document.activeElement === input) {
    e.leaving = true;
    input.blur();
    e.leaving = false;
  }
  input.focus({ preventScroll: true });
  input.setSelectionRange(caret, caret);
  e.seen = [input.value, input.selectionStart, input.selectionEnd];
});

EM_JS(void, bb_page_entry_end, (), {
  const e = Module.bbTextEntry;
  if (!e || !e.open) return;
  e.open = false;
  e.finished = false;
  if (document.activeElement === e.input) {
    e.leaving = true;
    e.input.blur();
    e.leaving = false;
  }
  e.input.value = "";
});

// The UTF-8 size of the field's text when it changed since last seen (or the edit finished), else -1.
EM_JS(int, bb_page_entry_poll, (), {
  const e = Module.bbTextEntry;
  if (!e || !e.open) return -1;
  const input = e.input;
  const now = [input.value, input.selectionStart, input.selectionEnd];
  const same = e.seen && now[0] === e.seen[0] && now[1] === e.seen[1] && now[2] === e.seen[2];
  if (same && !e.finished) return -1;
  e.seen = now;
  const start = now[1] === null ? now[0].length : now[1];
  const end = now[2] === null ? now[0].length : now[2];
  e.taken = { text: now[0], start: lengthBytesUTF8(now[0].slice(0, start)),
              end: lengthBytesUTF8(now[0].slice(0, end)), finished: e.finished };
  e.finished = false;
  return lengthBytesUTF8(now[0]);
});

// What the last poll found: the text into `text`, then start, end and finished into `numbers`.
EM_JS(void, bb_page_entry_read, (char* text, int capacity, int* numbers), {
  const taken = Module.bbTextEntry.taken;
  stringToUTF8(taken.text, text, capacity);
  HEAP32[numbers >> 2] = taken.start;
  HEAP32[(numbers >> 2) + 1] = taken.end;
  HEAP32[(numbers >> 2) + 2] = taken.finished ? 1 : 0;
});

EM_JS(void, bb_page_entry_show, (const char* text, const char* before_start, const char* before_end), {
  const e = Module.bbTextEntry;
  if (!e || !e.open) return;
  const input = e.input;
  const value = UTF8ToString(text);
  const start = UTF8ToString(before_start).length;
  const end = UTF8ToString(before_end).length;
  if (input.value !== value) input.value = value;
  if (input.selectionStart !== start || input.selectionEnd !== end) input.setSelectionRange(start, end);
  e.seen = [input.value, input.selectionStart, input.selectionEnd];
});
// clang-format on
}  // namespace

void begin_page_text_entry(std::string_view text, std::size_t caret) {
  const std::string all(text);
  bb_page_entry_begin(all.c_str(), all.substr(0, caret).c_str());
}

void end_page_text_entry() { bb_page_entry_end(); }

std::optional<PageTextEdit> take_page_text_edit() {
  const int size = bb_page_entry_poll();
  if (size < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  int numbers[3] = {0, 0, 0};
  bb_page_entry_read(text.data(), size + 1, numbers);
  text.resize(static_cast<std::size_t>(size));
  return PageTextEdit{std::move(text), static_cast<std::size_t>(numbers[0]), static_cast<std::size_t>(numbers[1]),
                      numbers[2] != 0};
}

void show_page_text(std::string_view text, std::size_t selection_start, std::size_t selection_end) {
  const std::string all(text);
  bb_page_entry_show(all.c_str(), all.substr(0, selection_start).c_str(), all.substr(0, selection_end).c_str());
}

}  // namespace bb

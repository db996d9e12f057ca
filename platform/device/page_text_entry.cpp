// Native builds: the system's own text entry (SDL's) is all there is.
#include "platform/device/page_text_entry.hpp"

namespace bb {

void begin_page_text_entry(std::string_view /*text*/, std::size_t /*caret*/) {}
void end_page_text_entry() {}
std::optional<PageTextEdit> take_page_text_edit() { return std::nullopt; }
void show_page_text(std::string_view /*text*/, std::size_t /*selection_start*/, std::size_t /*selection_end*/) {}

}  // namespace bb

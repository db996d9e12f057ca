#pragma once
// Calls into the web page that hosts the game, when it runs in one. On desktop and phones there is
// no page: the call is written to the log as
//   host page: <function>("<argument>")

#include <string_view>

namespace bb {

// Calls the page's function `function` with one text argument; no answer is read back.
void call_host_page(std::string_view function, std::string_view argument);

}  // namespace bb

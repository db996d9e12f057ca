#pragma once
// Opening a web address in the user's browser.
//
// Only http and https addresses are opened: anything else (file:, javascript:, a path, text
// with spaces or control characters) could make the opener run or read something local. The
// address is handed to the opener program as one argument, with no shell in between.

#include <string>
#include <string_view>

namespace bb {

// True for "http://host..." or "https://host..." (scheme in any case) made of printable ASCII
// without spaces, with a non-empty host, at most 2048 characters.
bool is_web_address(std::string_view url);

// Starts the opener with the address and returns at once; false (with a warning logged) when the
// address is refused or the opener cannot be started.
bool open_web_address(std::string_view url);

// The program that opens addresses on the calling thread, looked up on PATH; "xdg-open" unless
// set. Tests point it at a recorder.
void set_web_address_opener(std::string program);

}  // namespace bb

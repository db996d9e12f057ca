// Browser: the address opens in a new tab, with no way back to this page from it.
#include <emscripten/emscripten.h>

#include <string>

#include "platform/core/log.hpp"
#include "platform/device/web_address.hpp"

namespace bb {
namespace {
// A blocked pop-up returns null: reported, not thrown.
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(int, bb_open_in_new_tab, (const char* url), {
  const w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  return w === null ? 0 : 1;
});
// clang-format on
}  // namespace

bool open_web_address(std::string_view url) {
  if (!is_web_address(url)) {
    log_warn(str("not opening \"", url, "\": only http and https addresses are opened"));
    return false;
  }
  const std::string address(url);
  // With "noopener" the browser gives no handle back even when the tab opened.
  bb_open_in_new_tab(address.c_str());
  return true;
}

// There is no opener program in a browser.
void set_web_address_opener(std::string) {}

}  // namespace bb

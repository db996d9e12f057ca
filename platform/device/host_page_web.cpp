// Browser: a host-page call goes to the page's hook object, window.boxbotsHost (docs/web.md): its
// method of the call's name when it has one, else its call(name, argument). The line is logged
// as on desktop. A page without the hook, or a hook that throws, changes nothing for the game.
#include <emscripten/emscripten.h>

#include <string>

#include "platform/core/log.hpp"
#include "platform/device/host_page.hpp"

namespace bb {
namespace {
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(void, bb_call_host_page, (const char* function_name, const char* argument), {
  const hook = typeof window === "object" ? window.boxbotsHost : undefined;
  if (!hook) return;
  const name = UTF8ToString(function_name);
  const arg = UTF8ToString(argument);
  try {
    if (typeof hook[name] === "function") hook[name](arg);
    else if (typeof hook.call === "function") hook.call(name, arg);
  } catch (e) {
    console.warn("boxbotsHost." + name + " failed:", e);
  }
});
// clang-format on
}  // namespace

void call_host_page(std::string_view function, std::string_view argument) {
  log_info(str("host page: ", function, "(\"", argument, "\")"));
  bb_call_host_page(std::string(function).c_str(), std::string(argument).c_str());
}

}  // namespace bb

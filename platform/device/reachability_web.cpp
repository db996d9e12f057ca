// Browser: the page's own idea of the network (navigator.onLine). A browser does not say which
// kind of network it is on.
#include <emscripten/emscripten.h>

#include "platform/device/reachability.hpp"

namespace bb {
namespace {
thread_local std::optional<Reachability> reachability_override;

// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(int, bb_navigator_online, (), { return navigator.onLine ? 1 : 0; });
// clang-format on
}  // namespace

Reachability internet_reachability() {
  if (reachability_override) return *reachability_override;
  return bb_navigator_online() ? Reachability::local_network : Reachability::not_reachable;
}

void override_internet_reachability(std::optional<Reachability> value) { reachability_override = value; }

}  // namespace bb

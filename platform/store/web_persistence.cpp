// Browser: the data folder is a memory file system that the page copies to IndexedDB (the
// page's script, web/boxbots-shell.js, mounts and loads it before the game starts). Each commit
// asks for a copy at once; the page also copies when it is hidden or left, so a change made just
// before the tab closes is kept.
#include <emscripten/emscripten.h>

#include "platform/store/store_file.hpp"

namespace bb::store_detail {
namespace {
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(void, bb_store_committed, (), {
  if (typeof Module.bbPersistStore === "function") Module.bbPersistStore();
});
// clang-format on
}  // namespace

void committed() { bb_store_committed(); }

}  // namespace bb::store_detail

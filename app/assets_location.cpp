#include "app/assets_location.hpp"

#include <filesystem>
#include <system_error>

// Set by app/CMakeLists.txt: the source tree's assets, the folder the executable is built in, the
// data folder relative to the installed executable's folder, and the absolute installed one.
#ifndef BB_ASSETS_DIR
#error "BB_ASSETS_DIR must be defined"
#endif
#ifndef BB_BUILD_DIR
#error "BB_BUILD_DIR must be defined"
#endif
#ifndef BB_INSTALLED_ASSETS_RELATIVE
#error "BB_INSTALLED_ASSETS_RELATIVE must be defined"
#endif
#ifndef BB_INSTALLED_ASSETS_DIR
#error "BB_INSTALLED_ASSETS_DIR must be defined"
#endif

namespace bb {

namespace fs = std::filesystem;

std::string default_assets_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return BB_INSTALLED_ASSETS_DIR;
  if (fs::equivalent(exe.parent_path(), BB_BUILD_DIR, ec)) return BB_ASSETS_DIR;
  return (exe.parent_path() / BB_INSTALLED_ASSETS_RELATIVE).lexically_normal().string();
}

std::string assets_problem(const std::string& dir) {
  std::error_code ec;
  for (const char* part : {"scenes", "templates", "shaders"})
    if (!fs::is_directory(fs::path(dir) / part, ec)) return std::string("no folder ") + part + "/ in " + dir;
  for (const char* file : {"layers.json", "physics.json"})
    if (!fs::is_regular_file(fs::path(dir) / file, ec)) return std::string("no file ") + file + " in " + dir;
  return {};
}

}  // namespace bb

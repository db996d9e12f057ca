#pragma once
// A data folder whose settings store can be read but not written: the store's journal files are
// folders, so the store opens the empty file read-only and runs on a copy in memory.

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace bb::test {

struct UnwritableFolder {
  UnwritableFolder() {
    std::filesystem::create_directories(dir.path() / "settings.db-wal");
    std::filesystem::create_directories(dir.path() / "settings.db-shm");
    std::ofstream(dir.path() / "settings.db") << "";
  }
  const std::filesystem::path& path() const { return dir.path(); }
  TempDir dir;
};

}  // namespace bb::test

/*
 * Makes a uniquely named folder and deletes it with its contents on destruction.
 */
#include "tests/support/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace bb::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "boxbots-test-XXXXXX").string();
  // mkdtemp writes the final name into pattern itself.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace bb::test

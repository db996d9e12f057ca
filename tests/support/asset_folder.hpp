#pragma once
// A throw-away assets folder for one test: write templates and scenes as JSON text, then start a
// test device on it (device_options()). It has a fresh data folder of its own, which every device
// made on it shares, so that a second device finds what a first one stored.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {

class AssetFolder {
 public:
  AssetFolder() {
    std::filesystem::create_directories(assets_.path() / "templates");
    std::filesystem::create_directories(assets_.path() / "scenes");
    write("layers.json", R"({"layers": ["default", "box_kill", "amm_kill"]})");
  }
  void write(const std::string& relative, const std::string& text) {
    const auto path = assets_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // A template with nothing on it but its name.
  void plain_template(const std::string& name) {
    write("templates/" + name + ".json", R"({"name": ")" + name + R"("})");
  }
  const TempDir& assets() const { return assets_; }
  const TempDir& data() const { return data_; }

  // A device on these assets and this data folder, with a settings store.
  DeviceOptions device_options(std::uint64_t seed = 1) const {
    DeviceOptions o;
    o.assets = assets_.str();
    o.data_dir = data_.path();
    o.seed = seed;
    o.store = true;
    return o;
  }

 private:
  TempDir assets_;
  TempDir data_;
};

}  // namespace bb::test

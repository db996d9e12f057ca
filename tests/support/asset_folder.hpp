#pragma once
// A throw-away assets folder for one test, empty or holding the project's own templates, layers
// and collision matrix: write templates and scenes as JSON text, then start a test device on it
// (device_options()). It has a fresh data folder of its own, which every device made on it
// shares, so that a second device finds what a first one stored.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {

class AssetFolder {
 public:
  // Nothing but the layers the game's components use.
  AssetFolder() {
    std::filesystem::create_directories(assets_.path() / "templates");
    std::filesystem::create_directories(assets_.path() / "scenes");
    write("layers.json", R"({"layers": ["default", "box_kill", "amm_kill"]})");
  }
  // The project's templates (linked, not copied), layers and collision matrix.
  struct ProjectContent {};
  explicit AssetFolder(ProjectContent) {
    namespace fs = std::filesystem;
    const fs::path project = BB_ASSETS_DIR;
    fs::create_directories(assets_.path() / "scenes");
    fs::create_symlink(project / "templates", assets_.path() / "templates");
    fs::copy_file(project / "layers.json", assets_.path() / "layers.json");
    fs::copy_file(project / "physics.json", assets_.path() / "physics.json");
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
  // A scene of these objects (a JSON array).
  void scene(const std::string& name, const std::string& objects) {
    write("scenes/" + name + ".json", "{\"objects\": " + objects + "}");
  }
  const TempDir& assets() const { return assets_; }
  const std::filesystem::path& path() const { return assets_.path(); }
  std::string str() const { return assets_.str(); }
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

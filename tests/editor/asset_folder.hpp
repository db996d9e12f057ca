#pragma once
// A throw-away assets folder for one test: write templates and scenes as JSON text, then start an
// engine on it. Holds a settings store in its own fresh data folder.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/engine.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/support/temp_dir.hpp"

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

 private:
  TempDir assets_;
  TempDir data_;
};

// An engine with a settings store, stepped by fixed frames.
class Device {
 public:
  explicit Device(const AssetFolder& folder, std::uint64_t seed = 1)
      : engine_(EngineOptions{folder.assets().str(), folder.data().str(), seed}) {
    store_ = &engine_.attach(std::make_unique<SettingsStore>(folder.data().path()));
  }
  Engine& engine() { return engine_; }
  SettingsStore& store() { return *store_; }
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine_.frame(dt);
  }
  void run_for(double seconds, float dt = 1.0f / 60.0f) {
    const double end = engine_.clock().now + seconds - 1e-9;
    while (engine_.clock().now < end) engine_.frame(dt);
  }

 private:
  Engine engine_;
  SettingsStore* store_ = nullptr;
};

}  // namespace bb::test

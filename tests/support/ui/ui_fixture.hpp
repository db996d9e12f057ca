#pragma once
// A UI test world: an engine whose only scene is written by the test, the UI system, and an Input
// fed with synthetic window events. Screen 1920 x 1080 pixels (without a drawing context), so
// canvases at their reference resolution draw one unit per pixel.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {

// Records what controls call on it: the methods bound in the scenes below.
class Recorder : public Component {
  BB_COMPONENT(Recorder)
 public:
  std::vector<std::string> calls;
  void clicked() { calls.push_back("clicked"); }
  void picked(std::int32_t index) { calls.push_back("picked " + std::to_string(index)); }
  void edited(const std::string& text) { calls.push_back("edited " + text); }
  void ended(const std::string& text) { calls.push_back("ended " + text); }
  void slid(float v) { calls.push_back("slid " + std::to_string(v)); }
  static void describe(Describe<Recorder>& d) {
    d.method("clicked", &Recorder::clicked)
        .method("picked", &Recorder::picked)
        .method("edited", &Recorder::edited)
        .method("ended", &Recorder::ended)
        .method("slid", &Recorder::slid);
  }
};

// A UI object entry of a scene file: a box of `size` whose top-left corner is at `pos` in its
// parent (anchors and pivot at the top-left), with extra components and children.
inline std::string box(const std::string& name, float x, float y, float w, float h, const std::string& components = "",
                       const std::string& children = "") {
  std::string s = R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchor_min": [0, 0],
      "anchor_max": [0, 0], "pivot": [0, 0], "size": [)" +
                  std::to_string(w) + ", " + std::to_string(h) + R"(], "offset": [)" + std::to_string(x) + ", " +
                  std::to_string(y) + "]}";
  if (!components.empty()) s += ", " + components;
  s += "]";
  if (!children.empty()) s += R"(, "children": [)" + children + "]";
  return s + "}";
}

class UiWorld : public ::testing::Test {
 protected:
  // Builds the scene: a root "Lobby" with a Recorder, and a canvas holding `canvas_children`.
  void boot(const std::string& canvas_children, const std::string& more_roots = "") {
    std::filesystem::create_directories(assets_.path() / "scenes");
    std::ofstream(assets_.path() / "layers.json") << R"({"layers": ["default"]})";
    std::ofstream(assets_.path() / "scenes" / "ui.json")
        << R"({"objects": [{"name": "Lobby", "components": [{"type": "Recorder"}]},
              {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)"
        << canvas_children << "]}" << (more_roots.empty() ? "" : ", " + more_roots) << "]}";
    engine_ = std::make_unique<TestEngine>(assets_.str());
    input_is_the_engines_.emplace(input_);
    ui_ = &engine_->engine().attach(SubsystemSlot::ui, std::make_unique<UiSystem>());
    set_headless_screen_size({1920, 1080});
    input_.set_screen_size({1920, 1080}, {1920, 1080});
    ASSERT_TRUE(engine_->engine().load_scene_now("ui"));
    frame();
  }

  std::vector<std::string>& calls() { return find_object("Lobby")->get_component<Recorder>()->calls; }
  // An object by path from a scene root, active or not.
  SceneObject* object_at(const std::string& path) {
    const auto slash = path.find('/');
    SceneObject* root = find_object(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    Transform* t = root->transform().find(path.substr(slash + 1));
    return t ? &t->object() : nullptr;
  }
  template <class T>
  T& control(const std::string& path) {
    SceneObject* o = object_at(path);
    EXPECT_NE(o, nullptr) << path;
    T* c = o ? o->get_component<T>() : nullptr;
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }

  // One frame with the events given so far.
  void frame() {
    engine_->engine().frame(TestEngine::frame_dt);
    input_.end_frame();
  }
  void send(const SDL_Event& e) { input_.handle_event(e); }

  void mouse(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<Sint32>(x);
      e.motion.y = static_cast<Sint32>(y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<Sint32>(x);
      e.button.y = static_cast<Sint32>(y);
    }
    send(e);
  }
  void press(float x, float y) {
    mouse(SDL_MOUSEBUTTONDOWN, x, y);
    frame();
  }
  void move(float x, float y) {
    mouse(SDL_MOUSEMOTION, x, y);
    frame();
  }
  void release(float x, float y) {
    mouse(SDL_MOUSEBUTTONUP, x, y);
    frame();
  }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }

  void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / 1920.0f;
    e.tfinger.y = y / 1080.0f;
    send(e);
  }

  void key(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    send(e);
    e.type = SDL_KEYUP;
    send(e);
  }
  void type(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    send(e);
  }

  TempDir assets_;
  Input input_;  // made before the engine: provided to it once there is one
  std::unique_ptr<TestEngine> engine_;
  std::optional<Provision<Input>> input_is_the_engines_;
  UiSystem* ui_ = nullptr;
};

}  // namespace bb::test

// The shipped lobby scene: it loads, the lobby's fields are wired and every control calls a
// method that its target has; every scene the game loads by name is shipped, and no control of
// any of them names a method its target lacks.

#include <gtest/gtest.h>

#include <filesystem>

#include "lobby/connect_lobby.hpp"
#include "lobby/scene_names.hpp"
#include "platform/core/engine.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
namespace {

// An empty target fails first; otherwise one component whose registered type knows the method is
// enough, whichever component that is.
bool target_has(const Ref<SceneObject>& target, const std::string& method) {
  if (!target) return false;
  for (const auto& c : target->components())
    if (c->type().method(method)) return true;
  return false;
}

TEST(ShippedLobby, LoadsWiredWithEveryControlBoundToAnExistingMethod) {
  // The directory is declared before the engine, so it is destroyed after it and the store's path
  // stays valid for as long as the engine lives.
  test::TempDir data;
  Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
  engine.attach(std::make_unique<SettingsStore>(data.path()));
  engine.attach(std::make_unique<UiSystem>());
  ASSERT_TRUE(engine.load_scene_now("room_name"));
  const Connect_Lobby* lobby = find_object("Lobby")->get_component<Connect_Lobby>();
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->inputName && lobby->panel_connecting && lobby->text_connecting && lobby->txt_status &&
              lobby->dropboxSV && lobby->dropboxSV->caption_text);
  ASSERT_EQ(lobby->dropboxSV->options.size(), 3u);
  // Both halves matter: the method must exist on the target, and it must be the one that selects a
  // server, since a wrong but existing name would pass the first check alone.
  EXPECT_TRUE(target_has(lobby->dropboxSV->on_change_target, lobby->dropboxSV->on_change_method));
  EXPECT_EQ(lobby->dropboxSV->on_change_method, "setServer");

  std::vector<std::string> bound;
  for (SceneObject* root : engine.roots())
    for (const Button* b : root->get_components_in_children<Button>()) {
      // An empty method name is accepted here only if a callback is set; such buttons stay out of
      // the list compared below.
      if (b->on_click_method.empty()) {  // wired from code: the key binding rows
        EXPECT_TRUE(b->on_click) << b->object().name();
        continue;
      }
      EXPECT_TRUE(target_has(b->on_click_target, b->on_click_method)) << b->on_click_method;
      bound.push_back(b->on_click_method);
    }
  // Sorting makes the result independent of the order in which the scene tree is walked. Comparing
  // the whole list then catches a missing, an extra and a doubly bound button. Capitals sort
  // before small letters, which is why btnRate comes last.
  std::sort(bound.begin(), bound.end());
  EXPECT_EQ(bound, (std::vector<std::string>{"Btn_Play", "Close", "Open", "ResetDefaults", "RoomCraft",
                                             "ToggleFullscreen", "ToggleMute", "btnRate"}));
}

TEST(ShippedScenes, EverySceneTheGameLoadsByNameIsShippedAndLoads) {
  test::TempDir data;
  Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
  engine.attach(std::make_unique<SettingsStore>(data.path()));
  engine.attach(std::make_unique<UiSystem>());
  // One engine loads the scenes one after another, so each must also load after the one before it;
  // the trace adds the scene's name to every failure in the loop.
  for (std::string_view name : scene::all) {
    SCOPED_TRACE(std::string(name));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(BB_ASSETS_DIR) / "scenes" / (std::string(name) + ".json")));
    // A failed load stops the test, because the walk below would otherwise examine roots that are
    // not those of the named scene.
    ASSERT_TRUE(engine.load_scene_now(name));
    // No control leads nowhere: every method a control names exists on its target.
    auto check = [](const Ref<SceneObject>& target, const std::string& method, const SceneObject& control) {
      // A control without a method name is passed over, whether it is wired from code or does
      // nothing; unlike the lobby test, this one does not ask for a callback.
      if (!method.empty()) {
        EXPECT_TRUE(target_has(target, method)) << control.name() << " -> " << method;
      }
    };
    for (SceneObject* root : engine.roots()) {
      for (const Button* b : root->get_components_in_children<Button>(true))
        check(b->on_click_target, b->on_click_method, b->object());
      for (const Slider* c : root->get_components_in_children<Slider>(true))
        check(c->on_change_target, c->on_change_method, c->object());
      for (const Dropdown* c : root->get_components_in_children<Dropdown>(true))
        check(c->on_change_target, c->on_change_method, c->object());
      // A text input names two methods, one for each change and one for the end of editing, and
      // each has its own target.
      for (const TextInput* c : root->get_components_in_children<TextInput>(true)) {
        check(c->on_change_target, c->on_change_method, c->object());
        check(c->on_finish_target, c->on_finish_method, c->object());
      }
    }
  }
}

}  // namespace
}  // namespace bb

#pragma once
// The settings panel of the lobby: master volume and mute (the settings the sound reads every
// frame), fullscreen (applied to the window at once), the UI scale (applied to every canvas at
// once), a key for every action of the input's key bindings, and a reset to defaults. Each is a
// row of design/settings_keys.hpp, shown and stored as its row reads and holds it, so the panel
// shows what the game does (a stored volume of 1.5 shows and plays as 1). Every change is stored
// as it is made.
//
// Rebinding: a press on an action's row waits for the next key; Escape cancels the wait, and
// outside a wait it closes the panel.

#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class SettingsPanel : public bb::Component {
  BB_COMPONENT(SettingsPanel)
 public:
  bb::Ref<bb::SceneObject> panel;       // shown while the settings are open
  bb::Ref<bb::Slider> slider_volume;    // the volume's range
  bb::Ref<bb::Text> txt_mute;           // the mute button's label
  bb::Ref<bb::Text> txt_fullscreen;     // the fullscreen button's label
  bb::Ref<bb::Slider> slider_ui_scale;  // the UI scale's range
  bb::Ref<bb::Text> txt_ui_scale;
  bb::Ref<bb::SceneObject> bindings_list;  // one row per listed action, in order: a Button with a Text
  // The actions the rows offer, by name, in row order; empty: every action of the bindings. A game
  // lists only what its controls do (an action no control reads would be a key that does nothing).
  std::vector<std::string> listed_actions;

  void Open();
  void Close();
  void SetVolume(float volume);
  void ToggleMute();
  void ToggleFullscreen();
  void SetUiScale(float scale);
  void ResetDefaults();
  // Waits for the key of action `index` (in KeyBindings::actions() order).
  void Rebind(std::int32_t index);

  bool is_open() const;
  // The action waiting for its key, or -1.
  int waiting_for() const { return waiting_for_; }

  void awake() override;
  void update() override;
  static void describe(bb::Describe<SettingsPanel>& d);

 private:
  void show_values();
  int waiting_for_ = -1;
  std::vector<int> row_actions_;  // per row, its action's index in KeyBindings::actions()
};

}  // namespace boxbots

/*
 * Connects the settings widgets to the settings store, the window, the canvas scale and the key
 * bindings. Each change goes into the store first or along with its effect, and then show_values()
 * rewrites the whole panel from the current state, so no widget keeps a value of its own.
 * Rebinding spans several frames: a row's button calls Rebind(), which records the action waiting
 * for a key, and update() gives it the next fresh key press. The rows depend on the action list
 * that awake() builds.
 */
#include "lobby/settings_panel.hpp"

#include <algorithm>
#include <cmath>

#include "design/settings_keys.hpp"
#include "platform/gfx/window.hpp"
#include "platform/input/input.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"

namespace boxbots {

namespace {

// The window's own state wins over the stored setting, which is used only when there is no window.
bool window_fullscreen() {
  if (const bb::Window* w = bb::current_window()) return w->fullscreen();
  return settings_keys::fullscreen.read(bb::settings());
}

// The Text of a binding row: on the row or under it.
bb::Text* row_text(bb::SceneObject& row) {
  const auto texts = row.get_components_in_children<bb::Text>();
  return texts.empty() ? nullptr : texts.front();
}

}  // namespace

void SettingsPanel::awake() {
  if (panel) panel->set_active(false);
  const auto& actions = bb::KeyBindings::actions();
  // Maps each row to an action index. A name that matches no action is logged and takes no row, so
  // later names move up: of three names with the second unknown, the third lands on row 1.
  row_actions_.clear();
  if (listed_actions.empty())
    for (std::size_t a = 0; a < actions.size(); ++a) row_actions_.push_back(static_cast<int>(a));
  for (const std::string& name : listed_actions) {
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const bb::ActionInfo& a) { return a.name == name; });
    if (it == actions.end()) {
      bb::log_warn(bb::str("Settings: no action '", name, "' to list"));
      continue;
    }
    row_actions_.push_back(static_cast<int>(it - actions.begin()));
  }
  if (bindings_list) {
    const auto rows = bindings_list->transform().children();
    // Stops at the shorter of the two lists, so surplus rows get no handler and surplus actions no
    // row. The handler captures the action's index, not the row's, because Rebind() expects the
    // former.
    for (std::size_t i = 0; i < rows.size() && i < row_actions_.size(); ++i)
      if (auto* b = rows[i]->object().get_component<bb::Button>())
        b->on_click = [this, a = row_actions_[i]] { Rebind(a); };
  }
  show_values();
}

bool SettingsPanel::is_open() const { return panel && panel->active_self(); }

void SettingsPanel::Open() {
  if (panel) panel->set_active(true);
  // A wait left over from earlier is dropped, so the first key pressed after opening is not taken
  // as a binding.
  waiting_for_ = -1;
  show_values();
}

void SettingsPanel::Close() {
  waiting_for_ = -1;
  if (panel) panel->set_active(false);
}

void SettingsPanel::SetVolume(float volume) {
  // NaN and infinity are turned away before they can reach the store.
  if (!std::isfinite(volume)) return;
  settings_keys::volume.write(bb::settings(), volume);
  show_values();
}

void SettingsPanel::ToggleMute() {
  settings_keys::mute.write(bb::settings(), !settings_keys::mute.read(bb::settings()));
  show_values();
}

void SettingsPanel::ToggleFullscreen() {
  // Toggles what the window really shows, so a stored value that disagrees with it does not cost
  // an extra press.
  const bool on = !window_fullscreen();
  if (bb::Window* w = bb::current_window()) w->set_fullscreen(on);
  settings_keys::fullscreen.write(bb::settings(), on);
  show_values();
}

void SettingsPanel::SetUiScale(float scale) {
  if (!std::isfinite(scale)) return;
  settings_keys::ui_scale.write(bb::settings(), scale);
  // The scale is read back rather than passed on, so the canvas gets the value as the settings row
  // holds it.
  bb::Canvas::set_user_scale(settings_keys::ui_scale.read(bb::settings()));
  show_values();
}

void SettingsPanel::ResetDefaults() {
  bb::SettingsStore& store = bb::settings();
  {
    // The inner block ends the batch once the settings and bindings are written, before the canvas
    // and window are changed.
    bb::SettingsStore::Batch batch(store);
    settings_keys::volume.write(store, settings_keys::volume.default_value);
    settings_keys::mute.write(store, settings_keys::mute.default_value);
    settings_keys::ui_scale.write(store, settings_keys::ui_scale.default_value);
    settings_keys::fullscreen.write(store, settings_keys::fullscreen.default_value);
    bb::input().bindings().reset();
    bb::input().bindings().save(store);
  }
  bb::Canvas::set_user_scale(settings_keys::ui_scale.default_value);
  // The window is touched only when its mode differs from the default.
  if (bb::Window* w = bb::current_window(); w && w->fullscreen() != settings_keys::fullscreen.default_value)
    w->set_fullscreen(settings_keys::fullscreen.default_value);
  waiting_for_ = -1;
  bb::log_info("Settings: back to defaults");
  show_values();
}

void SettingsPanel::Rebind(std::int32_t index) {
  // This check is what lets update() index the action list with waiting_for_ unchecked.
  if (index < 0 || static_cast<std::size_t>(index) >= bb::KeyBindings::actions().size()) return;
  waiting_for_ = index;
  show_values();
}

void SettingsPanel::update() {
  if (!is_open()) return;
  for (const bb::KeyPress& k : bb::input().key_presses()) {
    // Auto-repeat is ignored, so a key still held down from before cannot become the binding.
    if (k.key == bb::Key::unknown || k.repeat) continue;
    // Tested before the binding step, so Escape itself can never be bound here.
    if (k.key == bb::Key::escape) {
      if (waiting_for_ >= 0)
        waiting_for_ = -1;
      else
        Close();
      show_values();
      return;
    }
    // With nothing waiting, other keys are passed over but the loop goes on, since an Escape may
    // follow in the same frame.
    if (waiting_for_ < 0) continue;
    const bb::ActionInfo& action = bb::KeyBindings::actions()[static_cast<std::size_t>(waiting_for_)];
    // Saved only when the binding is accepted; the wait ends either way, and further presses of
    // this frame are left alone.
    if (bb::input().bindings().set(action.name, k.key)) {
      bb::input().bindings().save(bb::settings());
      bb::log_info(bb::str("Settings: ", action.name, " = ", bb::key_name(k.key)));
    }
    waiting_for_ = -1;
    show_values();
    return;
  }
}

void SettingsPanel::show_values() {
  const bb::SettingsStore& store = bb::settings();
  const float ui_scale = settings_keys::ui_scale.read(store);
  if (slider_volume) slider_volume->set_value(settings_keys::volume.read(store));
  if (txt_mute) txt_mute->text = settings_keys::mute.read(store) ? "SOUND: OFF" : "SOUND: ON";
  if (txt_fullscreen) txt_fullscreen->text = window_fullscreen() ? "FULLSCREEN: ON" : "FULLSCREEN: OFF";
  if (slider_ui_scale) slider_ui_scale->set_value(ui_scale);
  // Rounded, not truncated: a product of 114.99999 shows as 115.
  if (txt_ui_scale) txt_ui_scale->text = bb::str("UI SCALE ", static_cast<int>(std::lround(ui_scale * 100)), " %");
  if (!bindings_list) return;
  const auto& actions = bb::KeyBindings::actions();
  const auto rows = bindings_list->transform().children();
  for (std::size_t i = 0; i < rows.size() && i < row_actions_.size(); ++i)
    if (bb::Text* t = row_text(rows[i]->object())) {
      const bb::ActionInfo& action = actions[static_cast<std::size_t>(row_actions_[i])];
      t->text = row_actions_[i] == waiting_for_
                    ? bb::str(action.label, ": press a key…")
                    : bb::str(action.label, ": ", bb::key_label(bb::input().bindings().key(action.name)));
    }
}

void SettingsPanel::describe(bb::Describe<SettingsPanel>& d) {
  d.field("panel", &SettingsPanel::panel)
      .field("slider_volume", &SettingsPanel::slider_volume)
      .field("txt_mute", &SettingsPanel::txt_mute)
      .field("txt_fullscreen", &SettingsPanel::txt_fullscreen)
      .field("slider_ui_scale", &SettingsPanel::slider_ui_scale)
      .field("txt_ui_scale", &SettingsPanel::txt_ui_scale)
      .field("bindings_list", &SettingsPanel::bindings_list)
      .field("listed_actions", &SettingsPanel::listed_actions)
      .method("Open", &SettingsPanel::Open)
      .method("Close", &SettingsPanel::Close)
      .method("SetVolume", &SettingsPanel::SetVolume)
      .method("ToggleMute", &SettingsPanel::ToggleMute)
      .method("ToggleFullscreen", &SettingsPanel::ToggleFullscreen)
      .method("SetUiScale", &SettingsPanel::SetUiScale)
      .method("ResetDefaults", &SettingsPanel::ResetDefaults)
      .method("Rebind", &SettingsPanel::Rebind);
}

BB_REGISTER_COMPONENT(SettingsPanel);

}  // namespace boxbots

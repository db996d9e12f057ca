#pragma once
// A dropdown: a caption showing the selected option; a click opens the list of options below it
// (above it when there is no room below), and a press on an option selects it and closes the
// list; a press anywhere else only closes it.
//
// Every pick made with the pointer calls the bound method ("on_change_target",
// "on_change_method") with the selected index, also when the same option is picked again: a pick
// is a request, not only a change. set_value() from code updates the caption without calling it.

#include <string>
#include <vector>

#include "platform/ui/control.hpp"
#include "platform/ui/method_binding.hpp"
#include "platform/ui/text.hpp"

namespace bb {

class Dropdown : public Control, public PointerClickHandler {
  BB_COMPONENT(Dropdown)
 public:
  std::vector<std::string> options;
  Ref<Text> caption_text;
  Ref<SceneObject> on_change_target;
  std::string on_change_method;
  // A short note drawn at the right end of option i's row in the open list (a measurement, a
  // hint); options without one show none. Set from code.
  std::vector<std::string> option_notes;
  // The open list is drawn opaque whatever alpha this has: what lies under it must not show.
  Color list_color{0.12f, 0.14f, 0.18f, 1.0f};
  Color option_text_color{1.0f, 1.0f, 1.0f, 1.0f};

  // The selected index (-1 with no options).
  std::int32_t value() const { return value_; }
  void set_value(std::int32_t index);
  // A pick as the user makes it: selects, closes the list and calls the bound method.
  void pick(std::int32_t index);

  bool is_open() const { return open_; }
  void open();
  void close() { open_ = false; }
  // Screen rectangle of option i in the open list.
  Rect option_rect(std::size_t i) const;
  // While open, every press goes here first; returns true (the press is used up).
  bool press_while_open(Vec2 screen);

  void awake() override;
  void on_disable() override;
  void on_pointer_click(const PointerInfo& e) override;
  static void describe(Describe<Dropdown>& d);

 private:
  void show_caption();
  std::int32_t value_ = 0;
  bool open_ = false;
};

}  // namespace bb

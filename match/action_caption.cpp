/*
 * Builds the caption afresh each frame from the current bindings and compares it with what the
 * Text beside it shows, so a rebound key appears without any notification.
 */
#include "match/action_caption.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(ActionCaption);

void ActionCaption::describe(bb::Describe<ActionCaption>& d) {
  d.field("action", &ActionCaption::action)
      .field("format", &ActionCaption::format)
      .field("touch_text", &ActionCaption::touch_text);
}

std::string ActionCaption::caption() const {
  if (bb::is_phone()) return touch_text;
  std::string out = format;
  const std::string key = bb::key_label(bb::input().bindings().key(action));
  // Only the first "{key}" is replaced, 5 being its length; a format without it is shown
  // unchanged. "REBUILD  [{key}]" with the label "F" becomes "REBUILD  [F]".
  if (const auto at = out.find("{key}"); at != std::string::npos) out.replace(at, 5, key);
  return out;
}

void ActionCaption::update() {
  auto* text = object().get_component<bb::Text>();
  if (!text) return;
  // Bindings change in the lobby's settings, rarely; the text is written only when it differs.
  std::string now = caption();
  if (text->text != now) text->text = std::move(now);
}

}  // namespace boxbots

#pragma once
// ScrBtnBox: a palette button (each copy of the template "BtnItem"). It shows its part's picture
// and value; a press selects the part for Place and dresses the ghost in its looks. The button
// of the selected part is lit.

#include "platform/core/core.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class ScrBtnBox : public bb::Component, public bb::PointerPressHandler, public bb::PointerReleaseHandler {
  BB_COMPONENT(ScrBtnBox)
 public:
  bb::Ref<bb::SpriteImage> item_img;  // the part's picture (set by the controller)
  bb::Ref<bb::Text> item_point;       // the part's value
  bb::TemplateRef item_obj;           // the part offered (set by the controller)
  bb::Ref<bb::SpriteImage> frame;     // lit while this part is selected; may be absent

  // What a press does: selects the part.
  void select();

  void start() override;
  void update() override;
  void on_pointer_press(const bb::PointerInfo& e) override;
  void on_pointer_release(const bb::PointerInfo&) override {}
  static void describe(bb::Describe<ScrBtnBox>& d);
};

}  // namespace boxbots

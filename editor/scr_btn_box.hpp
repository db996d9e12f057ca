#pragma once
// ScrBtnBox: a palette button (each copy of the template "BtnItem"). It shows its part's picture
// and value; a press selects the part for Place and dresses the ghost in its looks. The button
// of the selected part is lit.

#include "platform/core/core.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"

namespace bb {

class ScrBtnBox : public Component, public PointerPressHandler, public PointerReleaseHandler {
  BB_COMPONENT(ScrBtnBox)
 public:
  Ref<SpriteImage> item_img;  // the part's picture (set by the controller)
  Ref<Text> item_point;       // the part's value
  TemplateRef item_obj;       // the part offered (set by the controller)
  Ref<SpriteImage> frame;     // lit while this part is selected; may be absent

  // What a press does: selects the part.
  void select();

  void start() override;
  void update() override;
  void on_pointer_press(const PointerInfo& e) override;
  void on_pointer_release(const PointerInfo&) override {}
  static void describe(Describe<ScrBtnBox>& d);
};

}  // namespace bb

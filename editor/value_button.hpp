#pragma once
// Makes the Button on its object call `method` on `target` with one whole-number argument, so
// the category and slot buttons of the editor can each name the number they stand for.

#include "platform/core/core.hpp"

namespace boxbots {

class ValueButton : public bb::Component {
  BB_COMPONENT(ValueButton)
 public:
  bb::Ref<bb::SceneObject> target;
  std::string method;
  std::int32_t value = 0;

  void awake() override;
  static void describe(bb::Describe<ValueButton>& d);
};

}  // namespace boxbots

#pragma once
// ScrRot: a decoration that spins 5 degrees about its own z axis every frame (a step per frame,
// so the spin follows the frame rate: 300 degrees a second at 60 frames a second).

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class ScrRot : public bb::Component {
  BB_COMPONENT(ScrRot)

 public:
  static constexpr float step_degrees = 5.0f;

  void start() override;
  void update() override;

 private:
  bb::Ref<bb::Transform> tan;  // the object's own transform, taken at start
};

}  // namespace boxbots

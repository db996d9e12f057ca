#pragma once
// FollowTarget: on the match camera it trails the local human robot, covering `smoothTime` of
// the remaining distance each frame (after all per-frame work); in the editor it fits the
// camera's viewport to a 1.775 aspect ratio. Reached through FollowTarget::In().

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class FollowTarget : public bb::Component {
  BB_COMPONENT(FollowTarget)

 public:
  static void describe(bb::Describe<FollowTarget>& d);
  // The scene's camera follower (the newest live one of the current engine), or null.
  static FollowTarget* In();

  // Width to height of the editor's view.
  static constexpr float editor_aspect = 1.775f;
  // The editor viewport (x, y, width, height as fractions of the screen) for a screen of `size`.
  static bb::Vec4 editor_viewport(bb::Vec2 size);

  bb::Ref<bb::Transform> target;  // set to the local human robot's root
  float smoothTime = 0.15f;       // fraction of the remaining distance per frame

  void awake() override;
  void late_update() override;
  void on_destroy() override;
};

}  // namespace boxbots

#pragma once
// HitMarker (on the match HUD): a brief cross where a shot of the local player's robot struck
// another robot's block, so the shooter knows at once that it landed; larger and warmer when the
// hit knocked the block off. The robot controller reports the hits (landed); one per match scene,
// reached through HitMarker::In().

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace boxbots {

class HitMarker : public bb::Component {
  BB_COMPONENT(HitMarker)

 public:
  static void describe(bb::Describe<HitMarker>& d);
  // The scene's marker (the newest live one of the current engine), or null.
  static HitMarker* In();

  float show_seconds = 0.3f;
  float size = 40.0f;  // canvas units (screen pixels on the HUD canvas's reference screen)
  bb::Color color{1.0f, 1.0f, 1.0f, 0.95f};
  bb::Color destroyed_color{1.0f, 0.6f, 0.2f, 1.0f};  // the hit knocked the block off

  // A shot of the local player's robot struck a block at `where` (world units); `destroyed`
  // when the block's hit points ran out.
  void landed(bb::Vec3 where, bool destroyed);

  struct Mark {
    bb::Vec3 where;
    bool destroyed = false;
    double at = 0.0;  // engine clock
  };
  // The marks still showing.
  const std::vector<Mark>& marks() const { return marks_; }

  void awake() override;
  void on_gui() override;
  void on_destroy() override;

 private:
  std::vector<Mark> marks_;
};

}  // namespace boxbots

#pragma once
// ThreatIndicator (on the match HUD): for each robot whose shot struck the local player's robot in
// the last `show_seconds`, a marker on the edge of the view pointing at that robot while it is out
// of view, fading as the time runs out. Bots engage from further than the view reaches, so this is
// how a player learns where fire is coming from. The robot controller reports the hits
// (struck_by); one indicator per match scene, reached through ThreatIndicator::In().

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class ThreatIndicator : public bb::Component {
  BB_COMPONENT(ThreatIndicator)

 public:
  static void describe(bb::Describe<ThreatIndicator>& d);
  // The scene's indicator (the newest live one of the current engine), or null.
  static ThreatIndicator* In();

  float show_seconds = 2.0f;  // a marker stays this long after the last hit from its robot
  float size = 64.0f;         // canvas units (screen pixels on the HUD canvas's reference screen)
  float margin = 56.0f;       // canvas units from the view's edge to the marker's centre
  bb::Color color{1.0f, 0.3f, 0.22f, 0.95f};

  // The local player's robot was struck by a shot of `shooter` (a robot root) just now.
  void struck_by(bb::SceneObject& shooter);

  struct Marker {
    bb::Ref<bb::SceneObject> from;  // the robot it points at
    bb::Vec2 at;                    // centre, screen pixels from the top-left
    float degrees = 0.0f;           // where it points: counter-clockwise from screen right, y up
    float strength = 0.0f;          // 1 just after the hit, falling to 0 at show_seconds
  };
  // The markers as last laid out (each frame, in the GUI phase): robots out of view only.
  const std::vector<Marker>& markers() const { return markers_; }

  void awake() override;
  void on_gui() override;
  void on_destroy() override;

 private:
  struct Threat {
    bb::Ref<bb::SceneObject> from;
    double last_hit = 0.0;  // engine clock
  };
  void lay_out();
  float pixels_per_unit() const;

  std::vector<Threat> threats_;
  std::vector<Marker> markers_;
};

}  // namespace boxbots

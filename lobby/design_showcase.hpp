#pragma once
// DesignShowcase: the lobby's picture of the robot the player takes into the match. It shows the
// stored design (design/design_record) or, without one, the match's default layout (the template
// robot `default_robot`, a root object of the scene `default_scene`), each block as its part's own
// picture turned as it sits, the core at the origin. As many cells as the design spans are fitted
// into this object's rectangle, at most `max_cell` canvas units a cell, and fitted again whenever
// the rectangle changes size. Built when the lobby starts.

#include <string>
#include <vector>

#include "design/scene_names.hpp"
#include "platform/core/core.hpp"

namespace boxbots {

class DesignShowcase : public bb::Component {
  BB_COMPONENT(DesignShowcase)
 public:
  std::string default_scene{scene::match};
  std::string default_robot = "car1";
  std::string core_template = "Player";  // its root's picture stands for the core
  float max_cell = 96.0f;                // canvas units

  // A block as shown: its template, its cell and its turn (degrees counter-clockwise).
  struct Block {
    std::string name;
    int x = 0;
    int y = 0;
    float turn = 0.0f;
  };
  // The core first, then the design's blocks in its order.
  const std::vector<Block>& blocks() const { return blocks_; }
  // The image of block i (a child of this object), or null.
  bb::SceneObject* image(std::size_t i) const;

  void start() override;
  void late_update() override;
  static void describe(bb::Describe<DesignShowcase>& d);

 private:
  void read_design();
  void make_images();
  void fit();
  std::vector<Block> blocks_;
  std::vector<bb::Ref<bb::SceneObject>> images_;
  bb::Vec2 fitted_size_{-1.0f};
};

}  // namespace boxbots

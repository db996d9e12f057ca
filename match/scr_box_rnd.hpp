#pragma once
// scr_BoxRnd: a decoration that picks its look when it starts: one of the first five sprites of
// `spriteSet` for the object's sprite renderer, and one of the first fifteen angles of `num` for
// its z angle (its x and y angles are kept). Shorter lists are chosen from whole.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.hpp"

namespace boxbots {

class scr_BoxRnd : public bb::Component {
  BB_COMPONENT(scr_BoxRnd)

 public:
  static constexpr std::size_t sprites_used = 5;
  static constexpr std::size_t angles_used = 15;

  static void describe(bb::Describe<scr_BoxRnd>& d);

  std::vector<std::string> spriteSet;  // sprite names to choose from
  std::vector<std::int32_t> num;       // z angles to choose from, degrees

  void start() override;
};

}  // namespace boxbots

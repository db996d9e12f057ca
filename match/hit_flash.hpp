#pragma once
// HitFlash: what a struck block shows on every device. Added to a block by its first hit: the
// block flashes bright for a moment, then keeps a tint that darkens towards red as its hit
// points run down from what it had before that first hit.

#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"

namespace bb {
class SpriteRenderer;
}

namespace boxbots {

class ScrBox;

class HitFlash : public bb::Component {
  BB_COMPONENT(HitFlash)

 public:
  // Shows a hit on `part` that took its hit points from `hp_before` to the part's current `hp`.
  static void struck(ScrBox& part, float hp_before);

  // 0 when unharmed, 1 at zero hit points.
  float damage() const { return damage_; }

  void update() override;

 private:
  struct Tinted {
    bb::Ref<bb::SpriteRenderer> renderer;
    bb::Color base;
  };
  void paint();

  std::vector<Tinted> tinted_;
  float full_hp_ = 0.0f;
  float damage_ = 0.0f;
  float flash_left_ = 0.0f;
};

}  // namespace boxbots

#pragma once
// The parts catalogue: the part templates a player may build with, by category, and the game
// version string that the lobby hands to the room service when it connects. Loaded from the
// template "GameSetting", whose root carries this component; read-only at run time.

#include <string>
#include <vector>

#include "platform/core/core.hpp"

namespace boxbots {

class Scr_GameData : public bb::Component {
  BB_COMPONENT(Scr_GameData)
 public:
  // Palette categories, in the order the editor shows them.
  enum Category { box = 0, jet = 1, gun = 2, armor = 3 };

  std::string netVersion;
  std::vector<bb::TemplateRef> itemBox;
  std::vector<bb::TemplateRef> itemJet;
  std::vector<bb::TemplateRef> itemGun;
  std::vector<bb::TemplateRef> itemArmor;

  // The catalogue of the current engine. The first use loads "GameSetting" and keeps the copy
  // for the engine's life (it survives scene loads); later uses return it without loading
  // again. Null when the template is missing or its root carries no catalogue; the next use
  // then tries again.
  static Scr_GameData* In();

  // A category's list in palette order; empty for an unknown category.
  const std::vector<bb::TemplateRef>& items(int category) const;

  static void describe(bb::Describe<Scr_GameData>& d);

  // The engine's catalogue is the one Scr_GameData it finds (bb::find_one).
  void awake() override;
  void on_destroy() override;
};

}  // namespace boxbots

/*
 * Finds the parts catalogue among the engine's components, or builds one from its template and
 * keeps that copy, inactive, across scene loads. The awake and on_destroy hooks provide and
 * withdraw the component.
 */
#include "design/scr_game_data.hpp"

namespace boxbots {

Scr_GameData* Scr_GameData::In() {
  // A catalogue already marked for destruction is passed over, so the caller gets a fresh copy,
  // not a pointer about to dangle.
  if (Scr_GameData* loaded = bb::find_one<Scr_GameData>(); loaded && !loaded->object().destroy_pending()) return loaded;
  const bb::Template* asset = bb::load_template("GameSetting");
  if (!asset) return nullptr;
  bb::SceneObject& copy = bb::instantiate(*asset, bb::Vec3(0.0f), bb::identity_rotation());
  auto* catalogue = copy.get_component<Scr_GameData>();
  if (!catalogue) {
    bb::log_error("GameSetting carries no parts catalogue");
    // Failure is not remembered, so without this each later call would leave another useless copy
    // behind.
    bb::destroy(copy);
    return nullptr;
  }
  copy.set_active(false);  // data only: nothing to update or draw
  bb::keep_across_scenes(copy);
  return catalogue;
}

void Scr_GameData::awake() { bb::provide(*this); }
void Scr_GameData::on_destroy() { bb::withdraw(*this); }

// Takes a Category, not a type_box: 2 is gun here but box there.
const std::vector<bb::TemplateRef>& Scr_GameData::items(int category) const {
  static const std::vector<bb::TemplateRef> none;
  switch (category) {
    case box: return itemBox;
    case jet: return itemJet;
    case gun: return itemGun;
    case armor: return itemArmor;
    default: return none;
  }
}

void Scr_GameData::describe(bb::Describe<Scr_GameData>& d) {
  d.field("netVersion", &Scr_GameData::netVersion)
      .field("itemBox", &Scr_GameData::itemBox)
      .field("itemJet", &Scr_GameData::itemJet)
      .field("itemGun", &Scr_GameData::itemGun)
      .field("itemArmor", &Scr_GameData::itemArmor);
}

BB_REGISTER_COMPONENT(Scr_GameData);

}  // namespace boxbots

#include "design/scr_game_data.hpp"

namespace bb {

thread_local Ref<Scr_GameData> Scr_GameData::instance;

Scr_GameData* Scr_GameData::In() {
  if (instance) return instance.get();
  const Template* asset = load_template("GameSetting");
  if (!asset) return nullptr;
  SceneObject& copy = instantiate(*asset, Vec3(0.0f), identity_rotation());
  auto* catalogue = copy.get_component<Scr_GameData>();
  if (!catalogue) {
    log_error("GameSetting carries no parts catalogue");
    destroy(copy);
    return nullptr;
  }
  copy.set_active(false);  // data only: nothing to update or draw
  keep_across_scenes(copy);
  instance.reset(catalogue);
  return catalogue;
}

const std::vector<TemplateRef>& Scr_GameData::items(int category) const {
  static const std::vector<TemplateRef> none;
  switch (category) {
    case box: return itemBox;
    case jet: return itemJet;
    case gun: return itemGun;
    case armor: return itemArmor;
    default: return none;
  }
}

void Scr_GameData::describe(Describe<Scr_GameData>& d) {
  d.field("netVersion", &Scr_GameData::netVersion)
      .field("itemBox", &Scr_GameData::itemBox)
      .field("itemJet", &Scr_GameData::itemJet)
      .field("itemGun", &Scr_GameData::itemGun)
      .field("itemArmor", &Scr_GameData::itemArmor);
}

BB_REGISTER_COMPONENT(Scr_GameData);

}  // namespace bb

/*
 * Strews the starting items in one go, then leaves a routine running that counts the tagged items
 * and adds one whenever the count is below the cap. Both paths create items through the same
 * function.
 */
#include "match/control_map.hpp"

#include "platform/core/core.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(Control_Map);

void Control_Map::describe(bb::Describe<Control_Map>& d) { d.method("getMap", &Control_Map::getMap); }

void Control_Map::start() {
  for (int i = 0; i < initial_items; ++i) create_item();
  start_routine("getMap");
}

bb::Routine Control_Map::getMap() {
  for (;;) {
    // Counts afresh on each pass, so removed items are replaced one per pass: 97 items need three
    // passes to reach 100.
    if (bb::find_all_with_tag("BoxI").size() < static_cast<std::size_t>(max_items)) create_item();
    co_await bb::wait_seconds(top_up_period);
  }
}

bb::SceneObject* Control_Map::create_item() {
  const int x = bb::random().range(item_low, item_high);
  const int y = bb::random().range(item_low, item_high);
  const bb::Template* item = bb::load_template("BoxI");
  // Without the template nothing is spawned, but the routine keeps trying.
  if (!item) return nullptr;
  bb::SceneObject& o = bb::instantiate(*item, bb::Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f),
                                       bb::identity_rotation());
  // The numbers stay as they are and count as local values under the holder.
  if (bb::SceneObject* holder = bb::find_with_tag("BoxMapp")) o.transform().set_parent(&holder->transform(), false);
  return &o;
}

}  // namespace boxbots

#include "lobby/connect_and_join_random.hpp"

#include "editor/design_record.hpp"
#include "lobby/robot_parts.hpp"
#include "lobby/scene_names.hpp"
#include "platform/ads/ad_client.hpp"
#include "platform/device/reachability.hpp"
#include "platform/store/settings_store.hpp"

namespace bb {

thread_local Ref<ConnectAndJoinRandom> ConnectAndJoinRandom::instance;

ConnectAndJoinRandom* ConnectAndJoinRandom::In() { return instance.get(); }

void ConnectAndJoinRandom::awake() {
  interstitial = ad_client().create_interstitial(interstitialUnitId);
  interstitial->load(AdRequest{});
  instance.reset(this);
  listening_ = std::make_unique<NetListenerScope>(*this);
  NetLink* link = net_link();
  if (!link) return;
  link->set_background_timeout(5.0f);
  link->join_random_room();
  // Two chances in ten to ask for the master role at once, before the join has completed.
  if (random().range(0, 10) < 2) link->make_local_master();
}

void ConnectAndJoinRandom::on_destroy() { listening_.reset(); }

void ConnectAndJoinRandom::on_join_random_failed() {
  if (NetLink* link = net_link()) link->create_room(max_players);
}

void ConnectAndJoinRandom::on_joined_room() {
  NetLink* link = net_link();
  if (!link) return;
  const auto x = static_cast<float>(random().range(-60, 60));
  const auto y = static_cast<float>(random().range(-60, 60));
  SceneObject* robot = link->instantiate("Player", Vec3(x, y, 0.0f), identity_rotation(), 0, {});
  if (!robot) return;
  hero.reset(&robot->transform());
  Play_Load_Begin();
}

void ConnectAndJoinRandom::Play_Load_Begin() {
  NetLink* link = net_link();
  if (!hero || !link) return;
  Transform* box = robot_part_container(hero->object());
  const auto view = link->view_id(hero->object());
  if (!box || !view) return;
  // Destroyed at the end of the frame: the list of children stays whole while it is walked.
  for (Transform* old : box->children()) destroy(old->object());
  const ValueList creation_data{*view};
  if (design::has_design())
    build_stored_design(*box, creation_data);
  else
    build_template_robot(*box, creation_data);
}

void ConnectAndJoinRandom::build_template_robot(Transform& box, const ValueList& creation_data) {
  if (!car1) return;
  NetLink& link = *net_link();
  for (Transform* child : car1->children()) {
    const std::string& name = child->object().name();
    const Template* part = load_template(name);
    if (!part) {
      log_warn(str("Default robot part '", name, "' skipped: no part template"));
      continue;
    }
    SceneObject* block = link.instantiate(part->path(), child->local_position(), child->rotation(), 0, creation_data);
    if (block) block->transform().set_parent(&box, false);
  }
}

void ConnectAndJoinRandom::build_stored_design(Transform& box, const ValueList& creation_data) {
  NetLink& link = *net_link();
  design::for_each_stored_block([&](const design::StoredBlock& entry, const Template& part) {
    SceneObject* block = link.instantiate(part.path(), entry.position, entry.rotation(), 0, creation_data);
    if (!block) return;
    block->transform().set_parent(&box, false);
    // The rebuild finds which blocks of the design are still present by these names.
    block->set_name(entry.name + std::to_string(entry.index));
  });
}

void ConnectAndJoinRandom::Btn_Exit() {
  if (NetLink* link = net_link()) link->leave_room(true);
}

void ConnectAndJoinRandom::exitgmae() {
  if (NetLink* link = net_link()) link->disconnect();
}

void ConnectAndJoinRandom::goto_RmExit() {
  if (NetLink* link = net_link())
    link->load_synced_scene(scene::lobby);
  else
    load_scene(scene::lobby);
}

void ConnectAndJoinRandom::on_left_room() {
  if (!is_invoking("goto_RmExit")) invoke("goto_RmExit", 2.0f);
  AdsShow();
  log_info("OnLeftRoom");
}

void ConnectAndJoinRandom::AdsShow() {
  SettingsStore& store = settings();
  store.set_int("pointmax", store.get_int("pointmax") + 1);
  const std::int32_t exits = store.get_int("ads");
  if (exits % 3 == 0 && interstitial && interstitial->is_loaded()) interstitial->show();
  store.set_int("ads", exits + 1);
}

void ConnectAndJoinRandom::on_disconnected() {
  load_scene(internet_reachability() != Reachability::not_reachable ? scene::lobby : scene::start_or_lobby());
}

void ConnectAndJoinRandom::on_connect_failed(std::string_view cause) { log_error(str("Cause: ", cause)); }

void ConnectAndJoinRandom::on_application_pause(bool /*paused*/) {
  // The master closes idle players' connections; a device going to the background hands that
  // duty over, whichever way the pause goes.
  NetLink* link = net_link();
  if (link && link->player_count() > 1)
    if (const auto next = link->next_player()) link->set_master(*next);
  log_info("Pause");
}

void ConnectAndJoinRandom::on_application_focus(bool /*focused*/) { log_info("focus"); }

void ConnectAndJoinRandom::describe(Describe<ConnectAndJoinRandom>& d) {
  d.field("car1", &ConnectAndJoinRandom::car1)
      .field("interstitialUnitId", &ConnectAndJoinRandom::interstitialUnitId)
      .method("Btn_Exit", &ConnectAndJoinRandom::Btn_Exit)
      .method("exitgmae", &ConnectAndJoinRandom::exitgmae)
      .method("goto_RmExit", &ConnectAndJoinRandom::goto_RmExit)
      .method("AdsShow", &ConnectAndJoinRandom::AdsShow)
      .method("Play_Load_Begin", &ConnectAndJoinRandom::Play_Load_Begin);
}

BB_REGISTER_COMPONENT(ConnectAndJoinRandom);

}  // namespace bb

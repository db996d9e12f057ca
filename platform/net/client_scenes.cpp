// Synchronised scene loading: the master's scene followed by the other devices of its room,
// within the scenes this device accepts.

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/net/client_impl.hpp"

namespace bb {

void NetworkClient::Impl::on(const net::SceneLoad& m) { follow_scene(m.name); }

void NetworkClient::Impl::follow_scene(const std::string& name) {
  if (!auto_sync_scene || name == engine.scene_name()) return;
  if (!synced_scenes.empty() && std::find(synced_scenes.begin(), synced_scenes.end(), name) == synced_scenes.end()) {
    log_warn(str("network: the room's master asked for scene '", name, "', which is not a match scene; staying"));
    return;
  }
  if (!engine.scene_exists(name)) {
    log_error(str("network: the room's scene '", name, "' does not exist here"));
    return;
  }
  engine.load_scene(name);
  hold_for_scene = true;  // what follows belongs to the new scene
}

// ---- NetworkClient ----

void NetworkClient::set_automatically_sync_scene(bool on) { impl_->auto_sync_scene = on; }
void NetworkClient::set_synced_scenes(std::vector<std::string> names) { impl_->synced_scenes = std::move(names); }

void NetworkClient::load_scene(std::string_view name) {
  Impl& m = *impl_;
  m.engine.load_scene(name);
  if (in_room() && is_master() && !name.empty() && name.size() <= net::max_scene_name_length)
    m.queue(net::LoadScene{std::string(name)});
}

}  // namespace bb

/*
 * Brings the client from whatever state it is in to a room, then builds the robot there once. The
 * start step picks the action that fits the current state, and the network callbacks carry on from
 * it: lobby to random join, failed join to a new room, joined room to robot.
 */
#include "match/match_starter.hpp"

#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

namespace {
constexpr std::uint8_t room_size = 15;
}

BB_REGISTER_COMPONENT(MatchStarter);

void MatchStarter::describe(bb::Describe<MatchStarter>& d) {
  d.field("car1", &MatchStarter::car1).field("region", &MatchStarter::region).field("game_version", &MatchStarter::game_version);
}

void MatchStarter::start() {
  bb::NetworkClient* net = bb::NetworkClient::current_or_null();
  if (!net) return;
  // The lobby gives the nickname; on its own the match takes the stored one, or a made-up one.
  if (net->nickname().empty()) {
    std::string name = bb::settings().get_string("name");
    // The upper bound is excluded, so the number has three digits, 100 to 999.
    if (name.empty()) name = "vobu" + std::to_string(bb::random().range(100, 1000));
    net->set_nickname(name);
  }
  // When already in a room the robot is made directly instead of waiting for the joined callback.
  // A client that is connected but in neither a room nor the lobby is left to the callbacks.
  if (net->in_room()) {
    create_robot();
  } else if (net->in_lobby()) {
    net->join_random_room();
  } else if (!net->is_connected()) {
    net->connect(region, game_version);
  }
}

void MatchStarter::on_joined_lobby() {
  // Once the robot has been made, returning to the lobby does not join another room.
  if (!created_) bb::NetworkClient::current().join_random_room();
}

void MatchStarter::on_join_random_failed(bb::JoinFailure) {
  bb::NetworkClient::current().create_room(bb::RoomOptions{"", room_size, true, true});
}

void MatchStarter::on_joined_room() { create_robot(); }

void MatchStarter::create_robot() {
  if (created_) return;
  // Set before anything is created and never reset, so joining a second room makes no second robot
  // from this component.
  created_ = true;
  bb::NetworkClient& net = bb::NetworkClient::current();
  const bb::Vec3 at{static_cast<float>(bb::random().range(-60, 60)),
                    static_cast<float>(bb::random().range(-60, 60)), 0.0f};
  // The robot comes before its parts, because each part's creation data needs the robot's view id.
  bb::SceneObject* robot = net.instantiate("Player", at, bb::identity_rotation());
  const auto* view = robot ? robot->get_component<bb::NetworkView>() : nullptr;
  if (!view || !car1) return;
  const bb::ValueList data{view->view_id()};
  // Parts are made at their place inside the container; they hang themselves under it.
  for (bb::Transform* child : car1->children())
    net.instantiate(child->object().name(), child->local_position(), child->local_rotation(), 0, data);
}

}  // namespace boxbots

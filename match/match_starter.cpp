#include "match/match_starter.hpp"

#include "match/net_link.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(MatchStarter);

void MatchStarter::describe(bb::Describe<MatchStarter>& d) { d.field("car1", &MatchStarter::car1); }

void MatchStarter::start() {
  NetLink& net = NetLink::current();
  const bb::Vec3 at{static_cast<float>(bb::random().range(-60, 60)),
                    static_cast<float>(bb::random().range(-60, 60)), 0.0f};
  bb::SceneObject* robot = net.instantiate("Player", at, bb::identity_rotation(), 0, {});
  if (!robot || !car1) return;
  const bb::ValueList data{net.view_id(*robot)};
  // Parts are made at their place inside the container; they hang themselves under it.
  for (bb::Transform* child : car1->children())
    net.instantiate(child->object().name(), child->local_position(), child->local_rotation(), 0, data);
}

}  // namespace boxbots

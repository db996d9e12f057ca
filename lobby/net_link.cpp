/*
 * Keeps one current link per thread and, in each link, a list of listener pointers it does not
 * own; adding a listener twice has no effect.
 */
#include "lobby/net_link.hpp"

#include <algorithm>

namespace bb {

namespace {
thread_local NetLink* current_link = nullptr;
}

NetListener::~NetListener() = default;

NetLink::~NetLink() {
  // Empties the thread's slot when the current link dies, so net_link() then gives null.
  if (current_link == this) current_link = nullptr;
}

void NetLink::add_listener(NetListener& listener) {
  if (!is_listening(&listener)) listeners_.push_back(&listener);
}

void NetLink::remove_listener(NetListener& listener) {
  std::erase(listeners_, &listener);
}

bool NetLink::is_listening(const NetListener* l) const {
  return std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end();
}

NetLink* net_link() { return current_link; }

void set_net_link(NetLink* link) { current_link = link; }

NetListenerScope::NetListenerScope(NetListener& listener) : listener_(listener), link_(net_link()) {
  if (link_) link_->add_listener(listener_);
}

NetListenerScope::~NetListenerScope() {
  // This comparison also keeps link_ from being used after its link was destroyed.
  if (link_ && link_ == net_link()) link_->remove_listener(listener_);
}

}  // namespace bb

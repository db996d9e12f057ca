/*
 * Keeps two records of half-open connections in step: slot entries with a queue ordered by start
 * time, and tallies by address and by request. admit() enters a request in the tallies alone;
 * survey() takes it out again and enters the peers it finds in the handshake, so no request is
 * counted twice. Untracking a slot can leave its queue entry behind, and oldest() drops such
 * entries once they reach the front. That is why reset_oldest() and expire() call it before they
 * read the queue.
 */
#include "service/handshake_tracker.hpp"

#include <enet/enet.h>

namespace bb::service {

using enet_peers::in_handshake;
using enet_peers::peer_at;
using enet_peers::request_of;

HandshakeTracker::HandshakeTracker(ENetHost* host) : host_(host), slots_(enet_peers::slot_count(host)) {}

void HandshakeTracker::admit(const Request& request) {
  count_in(request);
  admitted_.push_back(request);
}

bool HandshakeTracker::under_way(const Request& request) const { return requests_.contains(request); }

std::size_t HandshakeTracker::from(std::uint32_t address) const {
  auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second;
}

void HandshakeTracker::survey(Clock::time_point now) {
  // What was let through is either among the peers now or was dropped by the host.
  for (const Request& r : admitted_) count_out(r);
  admitted_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const ENetPeer* peer = peer_at(host_, i);
    // A slot may have been freed and taken by another request since the last survey. Dropping the
    // old record first lets the next line track the new one in the same pass.
    if (slots_[i].tracked && !still_in_handshake(i)) untrack(i);
    if (!slots_[i].tracked && in_handshake(peer)) track(i, peer, now);
  }
}

void HandshakeTracker::finished(const ENetPeer* peer) {
  const auto slot = enet_peers::slot_of(host_, peer);
  // A peer that connected before any survey saw it was never tracked, so there is nothing to take
  // back.
  if (slots_[slot].tracked) untrack(slot);
}

bool HandshakeTracker::reset_oldest(Clock::time_point now, Clock::duration min_age) {
  const auto slot = oldest();
  if (!slot || now - queue_.front().second < min_age) return false;
  // When oldest() returns a slot, the front entry is that slot's, so this pop removes the right
  // one.
  queue_.pop_front();
  untrack(*slot);
  enet_peer_reset(peer_at(host_, *slot));
  return true;
}

std::size_t HandshakeTracker::expire(Clock::time_point now, Clock::duration timeout) {
  std::size_t expired = 0;
  for (auto slot = oldest(); slot && now - queue_.front().second >= timeout; slot = oldest()) {
    queue_.pop_front();
    untrack(*slot);
    enet_peer_reset(peer_at(host_, *slot));
    ++expired;
  }
  return expired;
}

std::optional<HandshakeTracker::Clock::time_point> HandshakeTracker::next_expiry(Clock::duration timeout) const {
  // The front may be a slot that has moved on meanwhile: waking for it only finds nothing due.
  if (queue_.empty()) return std::nullopt;
  return queue_.front().second + timeout;
}

std::optional<std::size_t> HandshakeTracker::oldest() {
  while (!queue_.empty()) {
    const auto [slot, since] = queue_.front();
    // The time tells a current entry from a stale one: a slot tracked again since has a newer
    // entry further back.
    if (slots_[slot].tracked && slots_[slot].since == since) {
      if (still_in_handshake(slot)) return slot;
      untrack(slot);  // finished or gone since it was last looked at
    }
    queue_.pop_front();
  }
  return std::nullopt;
}

bool HandshakeTracker::still_in_handshake(std::size_t slot) const {
  const ENetPeer* peer = peer_at(host_, slot);
  return in_handshake(peer) && request_of(peer) == slots_[slot].request;
}

void HandshakeTracker::track(std::size_t slot, const ENetPeer* peer, Clock::time_point now) {
  slots_[slot] = {true, request_of(peer), now};
  ++recorded_;
  count_in(slots_[slot].request);
  queue_.emplace_back(slot, now);
}

void HandshakeTracker::untrack(std::size_t slot) {
  Slot& s = slots_[slot];
  s.tracked = false;
  --recorded_;
  count_out(s.request);
}

void HandshakeTracker::count_in(const Request& request) {
  ++by_address_[request.address];
  requests_.insert(request);
}

void HandshakeTracker::count_out(const Request& request) {
  auto it = by_address_.find(request.address);
  // The request must have been counted in before, as the lookup is not checked. Addresses that
  // reach zero are erased, so the map does not grow with past senders.
  if (--it->second == 0) by_address_.erase(it);
  requests_.erase(request);
}

}  // namespace bb::service

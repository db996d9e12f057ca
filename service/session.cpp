#include "service/session.hpp"

#include <algorithm>

namespace bb::service {

bool TokenBucket::take(Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

void Outbox::add(std::span<const std::uint8_t> encoded_message) {
  if (reliable_.empty() || reliable_.back().size() + encoded_message.size() > reliable_packet_target)
    reliable_.emplace_back();
  reliable_.back().insert(reliable_.back().end(), encoded_message.begin(), encoded_message.end());
}

void Outbox::add_state(std::int32_t view_id, std::span<const std::uint8_t> bytes, std::size_t bits) {
  // An entry costs at most 9 bytes (actor, index and length) + its bytes; start a new packet before
  // the merged one would grow past one datagram.
  if (pending_state_.full() || pending_state_.encoded_size() + 9 + bytes.size() > net::merged_packet_target)
    seal_state();
  pending_state_.add(view_id, bytes, bits);
}

void Outbox::seal_state() {
  if (pending_state_.empty()) return;
  state_.emplace_back();
  pending_state_.append_to(state_.back());
  pending_state_.clear();
}

void Outbox::discard_state() {
  state_.clear();
  pending_state_.clear();
}

void Outbox::clear_sent() {
  reliable_.clear();
  state_.clear();
}

}  // namespace bb::service

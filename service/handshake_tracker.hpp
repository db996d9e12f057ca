#pragma once
// The transport handshakes under way on one ENet host: connect requests the host has answered
// whose sender has not yet acknowledged the answer (half-open connections). Left to itself, ENet
// keeps each one's peer slot for about 32 s and sends its answer six times, to whatever address
// the request claimed; the Server counts them here, by address and in all, before letting a
// request through, and resets them early. A reset frees the slot at once and sends nothing more.
//
// Requests let through are counted at once; the peers they become are found by survey() after
// the service call that read them. Single-threaded: the host's service thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "service/enet_peers.hpp"

namespace bb::service {

class HandshakeTracker {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HandshakeTracker(_ENetHost* host);

  // Who sent a connect request: its address and port as the transport gives them, and the
  // request's connect id (a resent request has the same).
  using Request = enet_peers::ConnectRequest;

  // A connect request is let through to the host.
  void admit(const Request& request);
  // Whether that request is in its handshake already: a resend, which the host ignores.
  bool under_way(const Request& request) const;
  std::size_t from(std::uint32_t address) const;  // handshakes from that address
  std::size_t count() const { return recorded_ + admitted_.size(); }

  // Requests were let through since the last survey.
  bool survey_due() const { return !admitted_.empty(); }
  // Reads the host's peer table: which peers are in the handshake, and since when (`now` for the
  // ones new since the last survey).
  void survey(Clock::time_point now);
  // The host reported the peer connected.
  void finished(const _ENetPeer* peer);
  // Resets the oldest handshake if it has waited at least `min_age`; false when none has.
  bool reset_oldest(Clock::time_point now, Clock::duration min_age);
  // Resets the handshakes older than `timeout`; returns how many.
  std::size_t expire(Clock::time_point now, Clock::duration timeout);
  // When the oldest handshake will be older than `timeout`, if there is one.
  std::optional<Clock::time_point> next_expiry(Clock::duration timeout) const;

 private:
  struct Slot {
    bool tracked = false;
    Request request;
    Clock::time_point since{};
  };
  struct RequestHash {
    std::size_t operator()(const Request& r) const {
      return std::hash<std::uint64_t>{}(std::uint64_t(r.address) << 32 | r.connect_id) ^ r.port;
    }
  };
  bool still_in_handshake(std::size_t slot) const;
  void track(std::size_t slot, const _ENetPeer* peer, Clock::time_point now);
  void untrack(std::size_t slot);
  void count_in(const Request& request);
  void count_out(const Request& request);
  // The oldest tracked slot, dropping entries of slots that have moved on; nullopt when none.
  std::optional<std::size_t> oldest();

  _ENetHost* host_;
  std::vector<Slot> slots_;                                      // by peer slot
  std::deque<std::pair<std::size_t, Clock::time_point>> queue_;  // tracked slots, oldest first
  std::size_t recorded_ = 0;                                     // tracked slots
  std::vector<Request> admitted_;                                // let through, not yet surveyed
  std::unordered_map<std::uint32_t, std::size_t> by_address_;    // tracked and admitted
  std::unordered_set<Request, RequestHash> requests_;            // likewise
};

}  // namespace bb::service

#pragma once
// The service thread's side of the WebSocket port: each upgraded connection of the WsListener is
// a RoomService session, opened with the connection's peer address and fed its packets exactly as
// the ENet side feeds a peer's; a ready session's packets go back to the listener, and a receiver
// holding more than --max-queued-bytes or --max-queued-packets unwritten is disconnected. All
// calls come from the service thread (Server).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/config.hpp"
#include "service/room_service.hpp"
#include "service/ws_listener.hpp"

namespace bb::service {

// Why the WebSocket settings of `config` cannot be served, or nothing (see config_error).
std::optional<std::string> ws_config_error(const ServiceConfig& config);

class WsTransport {
 public:
  // Listens on config.ws_port; `wake` ends the service thread's sleep (called from the listener).
  WsTransport(const ServiceConfig& config, RoomService& service, std::function<void()> wake);
  ~WsTransport();  // stops the listener
  WsTransport(const WsTransport&) = delete;
  WsTransport& operator=(const WsTransport&) = delete;

  bool start(std::string* why);
  std::uint16_t port() const { return listener_.port(); }

  // Opens, feeds and closes sessions for what arrived; returns how many arrivals there were.
  int take_arrivals(Clock::time_point now);
  // Whether the session is one of this transport's.
  bool owns(const Session& s) const { return sessions_.contains(static_cast<const WsConnection*>(s.peer)); }
  // Hands the session's ready packets to the listener (see Server::Impl::flush for ENet's side).
  // Returns how many packets went, of which state.
  void send_ready(Session& s, std::uint64_t& packets, std::uint64_t& state_packets);
  // What send_ready queued goes to the listener's thread now.
  void hand_over() { listener_.hand_over(); }

  // Sessions that said hello, counted at most every 50 ms (it walks every session, and the
  // service refreshes its figures every busy pass).
  std::size_t players(Clock::time_point now);
  WsCounters counters() const { return listener_.counters(); }

 private:
  const ServiceConfig& config_;
  RoomService& service_;
  WsListener listener_;
  std::unordered_map<const WsConnection*, std::pair<std::shared_ptr<WsConnection>, Session*>> sessions_;
  std::vector<WsArrival> arrivals_;
  std::vector<std::uint8_t> scratch_;
  std::size_t players_ = 0;
  Clock::time_point players_counted_{};
};

}  // namespace bb::service

#pragma once
// A bare protocol client over ENet for tests: sends operations (or any bytes) and collects the
// events the service sends back, waiting on them with explicit time-outs. Single-threaded: it
// only talks while one of its calls runs.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/protocol/protocol.hpp"

namespace bb::test {

using namespace std::chrono_literals;

class RawClient {
 public:
  RawClient();
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Transport connection to 127.0.0.1:port.
  bool connect(std::uint16_t port, std::chrono::milliseconds timeout = 2s);
  // connect, hello, and wait for welcome.
  bool join_service(std::uint16_t port, const std::string& version, const std::string& nickname);
  // join_random_room, falling back to create_room(max_players) like the game does; returns the
  // RoomJoined.
  std::optional<net::RoomJoined> enter_room(std::uint8_t max_players = 15);

  void send(const net::Operation& op);  // on its table's channel
  void send_raw(std::uint8_t channel, const std::vector<std::uint8_t>& bytes, bool reliable = true);
  void disconnect();

  // The first unconsumed event matching pred (services the host until one comes or time runs
  // out); the event is consumed.
  std::optional<net::Event> wait_event(const std::function<bool(const net::Event&)>& pred,
                                       std::chrono::milliseconds timeout = 2s);
  template <class E>
  std::optional<E> wait_for(std::chrono::milliseconds timeout = 2s,
                            const std::function<bool(const E&)>& pred = nullptr) {
    auto e = wait_event(
        [&](const net::Event& ev) {
          const E* m = std::get_if<E>(&ev);
          return m != nullptr && (!pred || pred(*m));
        },
        timeout);
    if (!e) return std::nullopt;
    return std::get<E>(*e);
  }
  // Services the host for `duration`, collecting events.
  void pump(std::chrono::milliseconds duration);
  // Waits until the transport connection is closed by the service.
  bool wait_disconnected(std::chrono::milliseconds timeout = 3s);

  bool connected() const { return connected_; }
  // The value the service closed the transport connection with (a net::DisconnectCause).
  std::uint32_t disconnect_data() const { return disconnect_data_; }
  // Unconsumed events in arrival order; take_events() empties it.
  const std::deque<net::Event>& events() const { return events_; }
  std::deque<net::Event> take_events();
  std::size_t undecodable() const { return undecodable_; }

 private:
  void service(std::chrono::milliseconds timeout);

  void* host_ = nullptr;
  void* peer_ = nullptr;
  bool connected_ = false;
  std::uint32_t disconnect_data_ = 0;
  std::deque<net::Event> events_;
  std::size_t undecodable_ = 0;
};

}  // namespace bb::test

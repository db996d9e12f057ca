#pragma once
// What every test client of the room protocol shares, whatever carries its bytes: the events the
// service sent and the test has not yet consumed, waits on them with explicit time-outs, and
// joining the service and a room as the game does. A transport (ENet in RawClient, the WebSocket
// port in WsClient) supplies the connection, sending and one pass of its own servicing.
// Single-threaded: a client only talks while one of its calls runs.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/net/protocol/protocol.hpp"

namespace bb::test {

using namespace std::chrono_literals;

class ProtocolClient {
 public:
  virtual ~ProtocolClient() = default;

  // The transport connection to 127.0.0.1:port.
  virtual bool connect(std::uint16_t port, std::chrono::milliseconds timeout) = 0;
  bool connect(std::uint16_t port) { return connect(port, 2s); }
  // connect, hello, and wait for welcome.
  bool join_service(std::uint16_t port, const std::string& version, const std::string& nickname);
  // join_random_room, falling back to create_room(max_players) like the game does; returns the
  // RoomJoined.
  std::optional<net::RoomJoined> enter_room(std::uint8_t max_players = 15);

  virtual void send(const net::Operation& op) = 0;  // on its table's channel
  virtual void disconnect() = 0;

  // The first unconsumed event matching pred (servicing the transport until one comes or time
  // runs out); the event is consumed.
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
  // Services the transport for `duration`, collecting events.
  void pump(std::chrono::milliseconds duration);
  // Waits until the service has closed the connection.
  bool wait_disconnected(std::chrono::milliseconds timeout = 3s);

  bool connected() const { return connected_; }
  // Unconsumed events in arrival order; take_events() empties it.
  const std::deque<net::Event>& events() const { return events_; }
  std::deque<net::Event> take_events();
  std::size_t undecodable() const { return undecodable_; }

 protected:
  // One pass of the transport, waiting up to `timeout` for something to happen.
  virtual void service(std::chrono::milliseconds timeout) = 0;
  // Whether the transport may still deliver anything (wait_disconnected waits while it may).
  virtual bool transport_open() const { return connected_; }
  // Queues the events of one packet as the service framed it; what does not decode is counted.
  void receive_packet(std::span<const std::uint8_t> packet);
  void count_undecodable() { ++undecodable_; }

  bool connected_ = false;

 private:
  std::deque<net::Event> events_;
  std::size_t undecodable_ = 0;
};

}  // namespace bb::test

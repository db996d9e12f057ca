#pragma once
// A protocol client over the service's WebSocket port for tests, on libwebsockets' client API:
// RawClient's surface, with the messages framed as a browser player frames them (one packet a
// binary message, behind its channel and reliability byte). Single-threaded: it only talks while
// one of its calls runs. (wss:// is WsSocket's: this library's client TLS, in the same process as
// its server, keeps the server's TLS context alive past its end.)

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/protocol/protocol.hpp"

namespace bb::test {

using namespace std::chrono_literals;

class WsClient {
 public:
  WsClient();
  ~WsClient();  // goes without a close frame, as a tab that crashes
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The upgrade to 127.0.0.1:port, asking for subprotocol "boxbots".
  bool connect(std::uint16_t port, std::chrono::milliseconds timeout = 2s);
  bool join_service(std::uint16_t port, const std::string& version, const std::string& nickname);
  std::optional<net::RoomJoined> enter_room(std::uint8_t max_players = 15);

  void send(const net::Operation& op);  // on its table's channel; reliable on the reliable channel
  // One whole message exactly as given (a header byte and a packet, or anything else).
  void send_message(std::vector<std::uint8_t> message, bool text = false);
  void disconnect();  // a close frame (1000), then waits for the service's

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
  void pump(std::chrono::milliseconds duration);
  bool wait_disconnected(std::chrono::milliseconds timeout = 3s);

  bool connected() const { return connected_; }
  // The status code of the service's close frame (0: none came).
  int close_code() const { return close_code_; }
  const std::deque<net::Event>& events() const { return events_; }
  std::deque<net::Event> take_events();
  // Header bytes of the messages received, in order.
  const std::vector<std::uint8_t>& headers() const { return headers_; }
  std::size_t undecodable() const { return undecodable_; }

 private:
  struct Impl;
  friend struct Impl;
  void service(std::chrono::milliseconds timeout);

  std::unique_ptr<Impl> impl_;
  bool connected_ = false;
  int close_code_ = 0;
  std::deque<net::Event> events_;
  std::vector<std::uint8_t> headers_;
  std::size_t undecodable_ = 0;
};

}  // namespace bb::test

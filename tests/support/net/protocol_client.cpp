/*
 * Queues decoded service events and blocks on them with deadlines. A transport's service() pass
 * hands packets to receive_packet(), which appends their events to events_; wait_event() scans
 * that queue and runs further passes until one matches. join_service() and enter_room() send
 * operations and wait for the answers this way.
 */
#include "tests/support/net/protocol_client.hpp"

namespace bb::test {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

bool ProtocolClient::join_service(std::uint16_t port, const std::string& version, const std::string& nickname) {
  if (!connect(port)) return false;
  send(net::Hello{net::protocol_version, version, nickname});
  return wait_for<net::Welcome>().has_value();
}

std::optional<net::RoomJoined> ProtocolClient::enter_room(std::uint8_t max_players) {
  send(net::JoinRandomRoom{});
  // Either answer is consumed here; a JoinFailed of whatever cause leads to creating a room.
  auto answer = wait_event([](const net::Event& e) {
    return std::holds_alternative<net::RoomJoined>(e) || std::holds_alternative<net::JoinFailed>(e);
  });
  if (!answer) return std::nullopt;
  if (auto* joined = std::get_if<net::RoomJoined>(&*answer)) return *joined;
  send(net::CreateRoom{"", max_players, true, true});
  return wait_for<net::RoomJoined>();
}

std::optional<net::Event> ProtocolClient::wait_event(const std::function<bool(const net::Event&)>& pred,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t checked = 0;
  while (true) {
    // checked survives the service passes, so pred sees each event once; the scan comes before the
    // deadline test, so a zero timeout still finds a queued event.
    for (; checked < events_.size(); ++checked) {
      if (pred(events_[checked])) {
        net::Event e = std::move(events_[checked]);
        events_.erase(events_.begin() + std::ptrdiff_t(checked));
        return e;
      }
    }
    if (Clock::now() >= deadline) return std::nullopt;
    service(5ms);
  }
}

void ProtocolClient::pump(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) service(5ms);
}

bool ProtocolClient::wait_disconnected(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (transport_open() && Clock::now() < deadline) service(10ms);
  return !connected_;
}

std::deque<net::Event> ProtocolClient::take_events() {
  std::deque<net::Event> out;
  out.swap(events_);
  return out;
}

void ProtocolClient::receive_packet(std::span<const std::uint8_t> packet) {
  while (!packet.empty()) {
    net::Event e;
    // decode_event() must shorten packet on a fault too, or this loop would not end.
    if (net::decode_event(packet, e) == net::Fault::none)
      events_.push_back(std::move(e));
    else
      ++undecodable_;
  }
}

}  // namespace bb::test

/*
 * Turns what the listener received into room service sessions, and sessions' outboxes back into
 * listener sends. Both directions meet in sessions_: take_arrivals adds and removes its entries,
 * and send_ready finds the connection there through the session's peer pointer. What is queued
 * here, a refusal included, goes to the listener's thread only at hand_over(), so that call must
 * follow.
 */
#include "service/ws_transport.hpp"

#include <fstream>

#include "platform/core/log.hpp"
#include "platform/net/protocol/codec.hpp"

namespace bb::service {

namespace {

WsOptions listener_options(const ServiceConfig& config) {
  WsOptions o;
  // The cast wraps a negative port (-1 would become 65535), so ws_port must be set before a
  // transport is built.
  o.port = static_cast<std::uint16_t>(config.ws_port);
  o.bind = config.bind;
  o.cert_file = config.ws_cert;
  o.key_file = config.ws_key;
  o.max_connections = config.max_peers;
  o.max_connections_per_address = config.max_connections_per_address;
  o.max_pending_per_address = config.max_pending_per_address;
  o.handshake_timeout_s = config.hello_timeout_s;
  o.busy_handshake_timeout_s = config.busy_hello_timeout_s;
  o.max_waiting_bytes = net::max_waiting_data;
  // An address that does not parse is skipped silently here; ws_config_error reports it, using the
  // same parse_address.
  for (const auto& proxy : config.ws_trusted_proxies)
    if (auto address = parse_address(proxy)) o.trusted_proxies.push_back(*address);
  return o;
}

}  // namespace

std::optional<std::string> ws_config_error(const ServiceConfig& config) {
  if (config.ws_cert.empty() != config.ws_key.empty())
    return std::string("ws-cert and ws-key go together: the certificate and its private key");
  // Only tests that the files open; what is in them first matters at start().
  for (const std::string* file : {&config.ws_cert, &config.ws_key}) {
    if (file->empty()) continue;
    if (std::ifstream in(*file); !in) return str("cannot read '", *file, "'");
  }
  if (!config.ws_cert.empty() && config.ws_port < 0) return std::string("ws-cert and ws-key need ws-port");
  for (const auto& proxy : config.ws_trusted_proxies)
    if (!parse_address(proxy)) return str("ws-trusted-proxy must be an IPv4 or IPv6 address; got '", proxy, "'");
  return std::nullopt;
}

WsTransport::WsTransport(const ServiceConfig& config, RoomService& service, std::function<void()> wake)
    : config_(config), service_(service), listener_(listener_options(config), std::move(wake)) {}

// Stops the thread while every member still exists; sessions_ and arrivals_ are destroyed before
// listener_.
WsTransport::~WsTransport() { listener_.stop(); }

bool WsTransport::start(std::string* why) { return listener_.start(why); }

int WsTransport::take_arrivals(Clock::time_point now) {
  // The listener appends, so without this the previous call's arrivals would be played again.
  arrivals_.clear();
  listener_.take_arrivals(arrivals_);
  for (WsArrival& a : arrivals_) {
    WsConnection* connection = a.connection.get();
    auto it = sessions_.find(connection);
    switch (a.kind) {
      case WsArrival::Kind::opened: {
        Session* s = service_.open_session(connection, connection->address, now);
        if (s == nullptr) {
          // Refused (the address's caps, or the table is full): told why, as ENet's side is.
          scratch_.clear();
          net::encode(net::Event{net::Disconnect{net::DisconnectCause::server_full}}, scratch_);
          listener_.send(*connection, net::reliable_channel, true, scratch_);
          // The refused connection never enters sessions_, so its later packets and its closed
          // arrival find no entry and are ignored.
          listener_.close(*connection, WsClose::after_sending);
          break;
        }
        s->websocket = true;
        // The shared pointer keeps the connection alive for as long as send_ready may look it up
        // by its raw address.
        sessions_.emplace(connection, std::make_pair(a.connection, s));
        break;
      }
      case WsArrival::Kind::packet:
        if (it != sessions_.end()) service_.receive(*it->second.second, a.channel, a.bytes, now);
        break;
      case WsArrival::Kind::closed:
        if (it != sessions_.end()) {
          service_.close_session(*it->second.second);
          sessions_.erase(it);
        }
        break;
    }
  }
  return static_cast<int>(arrivals_.size());
}

void WsTransport::send_ready(Session& s, std::uint64_t& packets, std::uint64_t& state_packets) {
  // at() throws for a session that has no entry; check owns() first.
  auto& connection = *sessions_.at(static_cast<const WsConnection*>(s.peer)).first;
  for (const auto& p : s.outbox.reliable()) listener_.send(connection, net::reliable_channel, true, p);
  for (const auto& p : s.outbox.state()) listener_.send(connection, net::state_channel, false, p);
  packets += s.outbox.reliable().size() + s.outbox.state().size();
  state_packets += s.outbox.state().size();
  s.outbox.clear_sent();
  // Either limit alone is enough, and reaching it is still allowed: with a maximum of 100 packets,
  // 100 stay and 101 disconnect.
  if (connection.queued_bytes > config_.max_queued_bytes || connection.queued_packets > config_.max_queued_packets) {
    // What waits for it is dropped with the socket, not when it would time out.
    service_.drop_backlogged(s);
    listener_.close(connection, WsClose::at_once);
    return;
  }
  if (s.phase == Session::Phase::closing && s.close_cause) {
    listener_.close(connection, WsClose::after_sending);
    // Clearing the cause makes the close a single request, though the phase may still be closing
    // on the next call.
    s.close_cause.reset();
  }
}

std::size_t WsTransport::players(Clock::time_point now) {
  if (now - players_counted_ < std::chrono::milliseconds(50)) return players_;
  players_counted_ = now;
  players_ = 0;
  for (const auto& [connection, entry] : sessions_) players_ += entry.second->phase == Session::Phase::connected;
  return players_;
}

}  // namespace bb::service

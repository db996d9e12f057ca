#pragma once
// How a room service instance is set up: where it listens, how much it holds, and the per-player
// caps it enforces. Defaults suit a public region server; tests and the embedded mode lower them.
// What the command line sets, and the ranges every configuration is held to, are the rows of
// service/options.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bb::service {

// The largest connection table: ENet's largest peer id.
inline constexpr std::size_t max_peer_table = 4095;

// The connections that `max_rooms` full rooms of the game (15 players each) need, with a tenth more
// (at least 64) for players in the lobby or between rooms; at most max_peer_table.
constexpr std::size_t peers_for_rooms(std::size_t max_rooms) {
  const std::size_t players = max_rooms * 15;
  const std::size_t spare = players / 10 > 64 ? players / 10 : 64;
  return players + spare < max_peer_table ? players + spare : max_peer_table;
}

struct ServiceConfig {
  std::uint16_t port = 5055;     // 0 picks a free port (Server::port() reports it)
  std::string bind = "0.0.0.0";  // IPv4 address to listen on; "0.0.0.0" is every interface
  std::string region = "eu";     // reported to clients in Welcome; 1 to 16 characters
  std::size_t max_rooms = 1000;
  // ENet peer table size: 1..max_peer_table, and the most connections at once over the UDP and
  // WebSocket ports together. The server's command line follows --max-rooms with it unless
  // --max-peers is given.
  std::size_t max_peers = peers_for_rooms(max_rooms);
  double status_interval_s = 0;  // a "rooms=R players=P" load line this often (at least 0.1 s); 0: never
  // One service pass gathers what arrives for this long, then sends each receiver what it got in
  // as few datagrams as possible. Longer merges more (fewer datagrams and bytes down) and adds up
  // to this much latency; 0 sends after every burst of arrivals.
  int tick_ms = 3;
  // State for a room's members is held until every member that sent state in the room's last
  // round has sent in this one, or at most this long after the service took in its oldest entry
  // (released in the last pass before the hold runs out), then sent merged:
  // clients that send in step then cost each receiver one datagram per round. A round is one
  // state period of the room clock (see net::Pong), from half a period before a period start to
  // half a period after, where game clients time their sends to arrive; members with nothing to
  // send (no robot, or one standing still) are waited for one round after they stop.
  int state_hold_ms = 10;
  int state_period_ms = 50;  // the game clients' state period (20 sends a second)

  double hello_timeout_s = 5;  // a connection that has not said hello by then is closed
  // ... and this soon while the peer table is at least 90% full, so that silent connections
  // cannot keep everyone else out. A connection opened before the socket last lost a datagram
  // may have lost its hello (resent a second or more later): its whole window starts again at the
  // loss, up to twice the whole window in all.
  double busy_hello_timeout_s = 1;

  // Per address (players behind one NAT share one; UDP and WebSocket connections count together):
  // connections at once, and of those, how many may be waiting for their hello. Above either the
  // connection is refused with ServerFull. Connections still in the transport handshake count as
  // waiting: a connect request from an address that holds its share of waiting ones is ignored
  // (its sender's transport asks again within a second or two), so no reply goes to an address
  // that may have been forged.
  std::size_t max_connections_per_address = 64;
  std::size_t max_pending_per_address = 8;

  // Connections in the transport handshake (a connect request answered, the answer not yet
  // acknowledged): past this many (0: half of max_peers) a new request resets the oldest, once a
  // client on a good link would have finished it (a tenth of a second); fresher ones, as when
  // everyone comes back after a restart, may go on up to the table. A full table makes room by
  // closing the connection that turned silent most recently (connected, no hello, past its round
  // trip: twice what the transport measured, at least a quarter second), else by resetting the
  // oldest handshake past that tenth of a second; else the request is ignored. Players who said
  // hello are never displaced.
  std::size_t max_handshakes = 0;
  // A handshake not finished by then is given up (its slot freed, nothing more sent): the
  // transport has answered the request three times by 2 s (at 0, 0.5 and 1.5 s).
  double handshake_timeout_s = 2;

  // Rooms hold at most this many players, whatever a creator asks for.
  std::size_t max_room_players = 15;

  // Fleet: a region of several processes sharing a room directory (empty: this process alone).
  std::string directory;           // "redis://[USER[:PASSWORD]@]HOST:PORT"
  std::string directory_password;  // the directory's password when not in its URL; never logged
  std::string public_address;      // "HOST:PORT" players of other processes are sent to
  // "ws://HOST[:PORT][/PATH]" or "wss://..." browser players of other processes are sent to
  // (empty: the bind or public-address host with the bound ws_port, wss:// with a certificate).
  std::string public_ws_address;
  int metrics_port = -1;           // HTTP metrics and probes on bind:port; -1: none, 0: any free
  // Browser players: WebSocket on bind:ws_port (-1: none, 0: any free), with TLS (wss://) when a
  // certificate and its key (PEM files) are given. Connections from a trusted proxy count under
  // the address it forwards (X-Forwarded-For).
  int ws_port = -1;
  std::string ws_cert;
  std::string ws_key;
  std::vector<std::string> ws_trusted_proxies;
  double drain_grace_s = 30;  // after SIGTERM, rooms may finish for this long

  // Per player.
  std::size_t max_objects = 1024;  // live networked objects owned at once
  double reliable_rate = 300;      // channel-0 messages per second, sustained
  double reliable_burst = 600;     // ... and in one burst
  double state_rate = 60;          // state messages per second, sustained
  double state_burst = 120;
  double fault_budget = 32;       // dropped messages tolerated in a burst
  double fault_refill = 1;        // ... refilled per second; spent: disconnected
  double room_change_rate = 2;    // joins, creations and leaves per second, sustained
  double room_change_burst = 24;  // ... and in one burst (a player between matches uses 3)

  // Per receiver: what the transport may hold for it, sent but not yet acknowledged. A receiver
  // above either is disconnected and what was held for it is released at once.
  std::size_t max_queued_bytes = 8 * 1024 * 1024;
  std::size_t max_queued_packets = 8192;
};

// The handshakes that `config` allows at once (see ServiceConfig::max_handshakes).
constexpr std::size_t handshake_limit(const ServiceConfig& config) {
  if (config.max_handshakes > 0) return config.max_handshakes;
  return config.max_peers / 2 > 0 ? config.max_peers / 2 : 1;
}

// Why a configuration cannot be served, or nothing when it can.
std::optional<std::string> config_error(const ServiceConfig& config);

// Where browser players of other processes are sent to reach this one: public_ws_address, else
// the host players reach (public_address's, else bind) with the WebSocket port as bound.
std::string ws_address_of(const ServiceConfig& config, std::uint16_t bound_ws_port);

// `config` for clients whose clock runs faster than the wall clock: fixed-step headless runs and
// the balance lab play minutes of game time in a second, and the per-player caps on messages and
// state a second (of wall time) would take their ordinary traffic for a flood and close them.
// Only for a service on loopback that such a run starts for itself.
inline ServiceConfig for_fast_clock(ServiceConfig config) {
  config.reliable_rate = config.reliable_burst = 1e7;
  config.state_rate = config.state_burst = 1e7;
  config.fault_budget = 1e7;
  return config;
}

}  // namespace bb::service

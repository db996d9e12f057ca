#pragma once
// The room service on an ENet host, served on its own thread. Used by boxbots-server and, in
// the game's embedded mode, inside the game process on loopback. With a directory configured
// it also registers in the region's room directory and serves metrics (service/fleet); with a
// WebSocket port it takes browser players into the same rooms (WsTransport).
//
//   Server server(config);
//   if (!server.start(0, "127.0.0.1")) ...;   // port 0: any free port
//   connect to server.port() ...
//   server.stop();                             // players are told "ServerShutdown"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/config.hpp"
#include "service/stats.hpp"

namespace bb::service {

class Server {
 public:
  explicit Server(ServiceConfig config = {});
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on bind:port (overriding the config's) and serves on a new thread. Returns false,
  // with the reason in error(), when the configuration is invalid or the address cannot be bound.
  bool start(std::uint16_t port, std::string_view bind);
  bool start();  // the config's port and bind
  // Tells every player the service is stopping, gives the goodbyes up to half a second to go out,
  // then ends the thread. Safe to call twice and from any thread but the service's own.
  void stop();
  bool running() const;
  // Takes no new rooms and places nobody here any more; rooms in play go on (a fleet's
  // orchestrator sends SIGTERM for this). Readiness turns false at once.
  void drain();

  std::uint16_t port() const;     // the bound port once started
  std::uint16_t ws_port() const;  // the WebSocket port once started; 0 without --ws-port
  std::string error() const;
  ServiceStats stats() const;  // snapshot, refreshed every service pass
  // Listening, registered in the directory when one is configured, and not draining.
  bool ready() const;
  std::uint16_t metrics_port() const;  // 0 without --metrics-port

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

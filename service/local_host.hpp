#pragma once
// The room service with no transport: it serves clients in the same process over LocalPipes, on
// the thread that uses them, and runs whenever one of its clients looks for input (see
// net::LocalPipe). The browser build runs it inside the page, so a match with bots needs no
// server and no network, as the desktop's embedded service on loopback does.
//
//   auto host = std::make_shared<LocalHost>(config);
//   options.open_embedded_pipe = [host] { return host->open(); };

#include <memory>
#include <vector>

#include "platform/net/protocol/local_pipe.hpp"
#include "service/config.hpp"
#include "service/stats.hpp"

namespace bb::service {

class RoomService;
struct Session;

class LocalHost {
 public:
  explicit LocalHost(ServiceConfig config);
  ~LocalHost();  // every client hears ServerShutdown, then its pipe closes
  LocalHost(const LocalHost&) = delete;
  LocalHost& operator=(const LocalHost&) = delete;

  // A new connection to the service (the service refusing it closes the pipe at once).
  std::shared_ptr<net::LocalPipe> open();
  // Handles what every client has sent and queues what goes to them. Called through the pipes.
  void run();
  ServiceStats stats() const;

 private:
  struct Client {
    std::shared_ptr<net::LocalPipe> pipe;
    Session* session = nullptr;
  };
  void deliver();

  std::unique_ptr<RoomService> service_;
  std::vector<Client> clients_;
  bool running_ = false;  // run() is on the stack: a client's call back into it waits
};

}  // namespace bb::service

#pragma once
// The real room service for tests, on 127.0.0.1 and a port the system picks (or the one given):
// started at once, stopped when the object goes. It is the service itself, so its counters,
// readiness and ports are Server's; a test that cannot have one fails on the spot with the
// service's reason, before anything talks to it.

#include <cstdint>
#include <string>

#include "service/server.hpp"

namespace bb::test {

class LoopbackService : public service::Server {
 public:
  explicit LoopbackService(service::ServiceConfig config = {}, std::uint16_t port = 0);
  // "127.0.0.1:<port>", as a region's address or a redirect names it.
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
};

}  // namespace bb::test

#include "tests/support/loopback_service.hpp"

#include <stdexcept>

namespace bb::test {

LoopbackService::LoopbackService(service::ServiceConfig config, std::uint16_t port) : Server(std::move(config)) {
  if (!start(port, "127.0.0.1")) throw std::runtime_error("the room service did not start: " + error());
}

}  // namespace bb::test

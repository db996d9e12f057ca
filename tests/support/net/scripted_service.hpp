#pragma once
// A stand-in for the room service that answers as the test says: an ENet host on 127.0.0.1 and a
// port the system picks, served on a thread of its own until the object goes. Every operation a
// client sends is handed to the test's script (on that thread); the events it answers with go
// back on the reliable channel, and with `close` the connection is let go once they are out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/protocol/protocol.hpp"

namespace bb::test {

class ScriptedService {
 public:
  struct Answer {
    std::vector<net::Event> events;
    bool close = false;
  };
  using Script = std::function<Answer(const net::Operation&)>;

  explicit ScriptedService(Script script);
  ~ScriptedService();
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve();

  Script script_;
  void* host_ = nullptr;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bb::test

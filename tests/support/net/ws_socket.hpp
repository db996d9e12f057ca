#pragma once
// A WebSocket client on a bare TCP socket (TLS through OpenSSL for wss://), for the hostile
// cases of tests and for the relay benchmark's many browser players: it speaks the upgrade by
// hand (or stops partway), sends any frame, masked as a client must, and reads the service's
// frames. Non-blocking underneath; the waiting calls poll with explicit time-outs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol/protocol.hpp"

namespace bb::test {

using namespace std::chrono_literals;

class WsSocket {
 public:
  struct Message {
    std::uint8_t opcode = 0;  // 1 text, 2 binary, 8 close
    std::vector<std::uint8_t> payload;
  };

  WsSocket();
  ~WsSocket();
  WsSocket(WsSocket&& other) noexcept;
  WsSocket& operator=(WsSocket&&) = delete;
  WsSocket(const WsSocket&) = delete;

  struct Options {
    std::string host = "127.0.0.1";
    std::string from;        // source address (any of 127.0.0.0/8 on loopback); empty: any
    int receive_buffer = 0;  // > 0: set before connecting (a reader the server's writes fill soon)
    // wss://: trust only this certificate (PEM), which must name tls_host.
    std::string tls_ca_file;
    std::string tls_host = "localhost";
  };
  bool connect(std::uint16_t port) { return connect(port, Options{}); }
  bool connect(std::uint16_t port, const Options& options);
  // The upgrade request (path /, subprotocol "boxbots", and any further header lines, each
  // ending in \r\n); upgrade() also waits for the 101.
  void send_upgrade(const std::string& extra_headers = "");
  bool upgrade(std::chrono::milliseconds timeout = 2s, const std::string& extra_headers = "");
  // Whether the service answered the upgrade with 101 (read by poll or read_message).
  bool upgraded() const { return upgraded_; }

  void send_bytes(std::span<const std::uint8_t> bytes);  // anything, as is
  void send_frame(std::uint8_t opcode, std::span<const std::uint8_t> payload, bool fin = true);
  // One binary message: the header byte, then the packet.
  void send_packet(std::uint8_t header, std::span<const std::uint8_t> packet);
  void send(const net::Operation& op);  // framed as a browser player frames it

  // Reads what the socket holds without waiting; false once the connection is closed.
  bool poll();
  // The next whole message, waiting up to timeout.
  std::optional<Message> read_message(std::chrono::milliseconds timeout = 2s);
  // Messages read so far and not yet taken.
  std::vector<Message> take_messages();
  // Waits until the service closes the TCP connection.
  bool wait_closed(std::chrono::milliseconds timeout = 3s);
  bool closed() const { return closed_; }
  int fd() const { return fd_; }
  std::uint64_t bytes_read() const { return bytes_read_; }  // from the socket, framing included

  // The events of a binary message (header byte first), or nothing for another kind.
  static std::vector<net::Event> events_of(const Message& m);

 private:
  void parse();
  long transfer(bool out, void* data, std::size_t size);  // through TLS when there is TLS

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int fd_ = -1;
  bool closed_ = false;
  bool upgraded_ = false;
  std::uint64_t bytes_read_ = 0;
  std::vector<std::uint8_t> in_;
  std::vector<Message> messages_;
  std::vector<std::uint8_t> fragments_;
  std::uint8_t fragment_opcode_ = 0;
};

}  // namespace bb::test

#pragma once
// Raw UDP sockets on loopback addresses of their own (127.0.0.0/8 is all loopback), sending
// well-formed transport connect requests, each with a connect id of its own, and never answering
// what comes back: a flood of connects with forged senders, as the service sees one. It counts
// what the service sends back, by the request answered.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bb::test {

class ConnectFlood {
 public:
  // `addresses` sockets, bound to consecutive IPv4 addresses from `first` (such as "127.0.0.2"),
  // aimed at 127.0.0.1:port.
  ConnectFlood(std::uint16_t port, int addresses, const std::string& first);
  ~ConnectFlood();
  ConnectFlood(const ConnectFlood&) = delete;
  ConnectFlood& operator=(const ConnectFlood&) = delete;

  bool ok() const { return ok_; }  // every socket bound
  // `count` requests, from each address in turn.
  void send(int count);
  // Reads what came back so far.
  void drain();
  // Sends `per_second` requests a second until `stop`, reading what comes back as it goes.
  void run(int per_second, const std::atomic<bool>& stop);

  std::size_t sent() const { return sent_; }
  std::size_t bytes_sent() const { return bytes_sent_; }
  std::size_t bytes_back() const { return bytes_back_; }
  std::size_t requests_answered() const { return answers_.size(); }
  int most_answers_to_one_request() const;

 private:
  std::uint16_t port_;
  std::vector<int> sockets_;
  bool ok_ = true;
  std::uint32_t next_id_ = 1;
  std::size_t next_socket_ = 0;
  std::size_t sent_ = 0, bytes_sent_ = 0, bytes_back_ = 0;
  std::map<std::uint32_t, int> answers_;  // by connect id
};

}  // namespace bb::test

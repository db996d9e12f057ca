#pragma once
// A stand-in for a Redis server that misbehaves on purpose, for tests of the directory's
// defences: it speaks RESP on a loopback port and answers each command as the test's function
// says (raw bytes, so any answer at all can be made), or never, or a byte at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bb::test {

class FakeRedis {
 public:
  struct Answer {
    std::string bytes;     // sent back as they are
    bool silent = false;   // send nothing, and never close
    bool trickle = false;  // one byte every 100 ms
  };
  using Handler = std::function<Answer(const std::vector<std::string>& command)>;

  explicit FakeRedis(Handler handler);
  ~FakeRedis();
  FakeRedis(const FakeRedis&) = delete;
  FakeRedis& operator=(const FakeRedis&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  // Commands received so far by name ("SCAN", "SET", ...).
  std::size_t count(const std::string& name) const;

  // A bulk string, an array of bulk strings, a status: RESP as a real server writes it.
  static std::string bulk(const std::string& s);
  static std::string array(const std::vector<std::string>& encoded_items);

 private:
  void serve();
  Handler handler_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
  std::thread thread_;
};

}  // namespace bb::test

#pragma once
// A connection to the Redis server of the room directory, for the directory's thread. Every call
// has a deadline for the whole exchange (connecting, sending, every byte of the answer), every
// answer a cap on its bytes and on the values in it, and a stop ends any wait at once (the wake
// descriptor turns readable). hiredis formats the commands and parses the answers, into values
// of our own so that what a Redis server sends cannot make more of them than allowed.
//
//   RedisLink redis(wake_fd);
//   if (!redis.connect(address, Clock::now() + 500ms, &why)) ...;    // and AUTH, when configured
//   auto replies = redis.call({{"SET", key, value, "PX", "5000"}}, {64 * 1024, 16}, deadline, &why);

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bb::service {

struct RedisAddress {
  std::string host;
  std::uint16_t port = 6379;
  std::string user;      // empty: the default user
  std::string password;  // empty: no AUTH; never logged (see redacted_url)
};

// A decimal port, 1..65535, and nothing else in `text`; nothing otherwise.
std::optional<std::uint16_t> parse_port(std::string_view text);

// "redis://[USER[:PASSWORD]@]HOST[:PORT][/]" (PORT 1..65535, default 6379; user and password may
// be percent-encoded). Anything else is an error, with why (which never repeats the password).
std::optional<RedisAddress> parse_redis_url(std::string_view url, std::string* why);
// The address for a log line: "redis://HOST:PORT", with "USER:***@" or ":***@" when it has
// credentials.
std::string redacted_url(const RedisAddress& address);

struct RedisReply {
  enum class Type { string, array, integer, nil, status, error };
  Type type = Type::nil;
  std::string text;  // string, status, error
  long long integer = 0;
  std::vector<RedisReply> elements;
  bool is_string() const { return type == Type::string; }
  bool is_status(std::string_view s) const { return type == Type::status && text == s; }
};

struct ReplyLimits {
  std::size_t max_bytes = 64 * 1024;  // bytes of all the answers to one call, on the wire
  std::size_t max_values = 1024;      // values in them (each string, number, nil and array)
};

class RedisLink {
 public:
  using Clock = std::chrono::steady_clock;
  using Command = std::vector<std::string>;

  // `wake_fd` (-1: none) ends every wait as soon as it is readable.
  explicit RedisLink(int wake_fd);
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  // Connects (closing any earlier connection) and authenticates with the address's credentials,
  // all by `deadline`. False, with why, otherwise.
  bool connect(const RedisAddress& address, Clock::time_point deadline, std::string* why);
  bool connected() const;
  void close();

  // Sends the commands in one write and reads one answer to each, all by `deadline` and within
  // `limits`. An error answer is an answer. Nothing, with why, when the connection broke, time
  // ran out, a wake came, or the answers went past the limits or were not Redis's protocol; the
  // connection is closed then, since what is left on it cannot be trusted.
  std::optional<std::vector<RedisReply>> call(const std::vector<Command>& commands, const ReplyLimits& limits,
                                              Clock::time_point deadline, std::string* why);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

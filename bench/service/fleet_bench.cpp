// A region fleet under load (not run by CI): how long placing a player takes, and how busy the
// Redis directory is, as the number of processes and rooms grows, beside a single process with
// no directory. Needs redis-server on the PATH (scripts/deps installs it).
//
// Each case starts a Redis and N processes; "rooms" rooms of one player each are opened on every
// process but the first (on the only process when N is 1); then each iteration connects a new
// player to the first process and times its Play: the random join, and when the fleet redirects
// it, the move to the other process and the join there. Reported: placement time per iteration,
// redirects, and Redis commands per second (measured over 3 s after the placements) and bytes held
// for the whole region.

#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/server.hpp"
#include "tests/support/net/raw_client.hpp"
#include "tests/support/redis_process.hpp"

namespace {

using namespace std::chrono_literals;
using bb::test::RawClient;

long long redis_number(redisContext* c, const char* command, const std::string& field) {
  auto* r = static_cast<redisReply*>(redisCommand(c, command));
  long long value = -1;
  if (r && r->type == REDIS_REPLY_STRING) {
    const std::string text(r->str, r->len);
    const auto at = text.find(field + ":");
    if (at != std::string::npos) value = std::stoll(text.substr(at + field.size() + 1));
  }
  if (r) freeReplyObject(r);
  return value;
}

// One Play from the first process: join random, follow a redirect, open a room if need be.
bool place(std::uint16_t home_port, int& redirects) {
  RawClient c;
  if (!c.join_service(home_port, "1.0", "load")) return false;
  c.send(bb::net::JoinRandomRoom{});
  auto answer = c.wait_event([](const bb::net::Event& e) {
    return std::holds_alternative<bb::net::RoomJoined>(e) || std::holds_alternative<bb::net::JoinFailed>(e) ||
           std::holds_alternative<bb::net::Redirect>(e);
  });
  if (!answer) return false;
  if (auto* r = std::get_if<bb::net::Redirect>(&*answer)) {
    ++redirects;
    const auto port = static_cast<std::uint16_t>(std::stoi(r->address.substr(r->address.rfind(':') + 1)));
    RawClient moved;
    if (!moved.join_service(port, "1.0", "load")) return false;
    if (r->room.empty()) return moved.enter_room(15).has_value();
    moved.send(bb::net::JoinRoom{r->room});
    return moved.wait_for<bb::net::RoomJoined>().has_value();
  }
  if (std::holds_alternative<bb::net::RoomJoined>(*answer)) return true;
  return c.enter_room(15).has_value();
}

void BM_FleetPlacement(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));  // 0: one process with no directory
  const int rooms = static_cast<int>(state.range(1));
  std::unique_ptr<bb::test::RedisProcess> redis;
  if (processes > 0) {
    redis = std::make_unique<bb::test::RedisProcess>();
    if (!redis->running()) return state.SkipWithError("redis-server did not start");
  }
  std::vector<std::unique_ptr<bb::service::Server>> fleet;
  for (int i = 0; i < std::max(processes, 1); ++i) {
    bb::service::ServiceConfig c;
    c.region = "load";
    if (redis) c.directory = redis->url();
    c.max_connections_per_address = 4095;  // every load client comes from 127.0.0.1
    c.max_pending_per_address = 4095;
    fleet.push_back(std::make_unique<bb::service::Server>(c));
    if (!fleet.back()->start(0, "127.0.0.1")) return state.SkipWithError("a server did not start");
  }
  std::vector<std::unique_ptr<RawClient>> holders;
  for (int r = 0; r < rooms; ++r) {
    const std::size_t at = fleet.size() == 1 ? 0 : 1 + r % (fleet.size() - 1);
    auto h = std::make_unique<RawClient>();
    if (!h->join_service(fleet[at]->port(), "1.0", "holder")) return state.SkipWithError("holder did not connect");
    h->send(bb::net::CreateRoom{"", 15, true, true});
    if (!h->wait_for<bb::net::RoomJoined>()) return state.SkipWithError("holder got no room");
    holders.push_back(std::move(h));
  }
  std::this_thread::sleep_for(2500ms);  // every process has published and read the region

  int redirects = 0;
  for (auto _ : state) {
    if (!place(fleet[0]->port(), redirects)) return state.SkipWithError("a placement failed");
  }
  state.counters["redirects"] = redirects;
  if (redisContext* probe = redis ? redisConnect("127.0.0.1", redis->port()) : nullptr) {
    // The directory's steady load: every process's heartbeats over a few seconds.
    const long long before = redis_number(probe, "INFO stats", "total_commands_processed");
    std::this_thread::sleep_for(3s);
    const long long commands = redis_number(probe, "INFO stats", "total_commands_processed") - before - 1;
    state.counters["redis_cmd_per_s"] = static_cast<double>(commands) / 3.0;
    state.counters["redis_bytes"] = static_cast<double>(redis_number(probe, "INFO memory", "used_memory_dataset"));
    redisFree(probe);
  }
}

BENCHMARK(BM_FleetPlacement)
    ->ArgNames({"processes", "rooms"})
    ->Args({0, 10})
    ->Args({0, 100})
    ->Args({2, 10})
    ->Args({2, 100})
    ->Args({4, 10})
    ->Args({4, 100})
    ->Args({8, 100})
    ->Args({8, 400})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

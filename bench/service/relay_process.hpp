#pragma once
// What the service benchmarks share: the relay runs in a child process pinned to core 0, and
// this process, the load generator, runs on the other cores; environment settings; transport
// hosts set up as the game client's.

#include <enet/enet.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/protocol/limits.hpp"
#include "service/stats.hpp"

namespace bb::bench {

inline int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

inline void setup_host(ENetHost* host) {
  host->checksum = enet_crc32;
  host->maximumPacketSize = net::max_transport_packet;
  host->maximumWaitingData = net::max_waiting_data;
}

inline void pin_to_core(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Context switches of every thread of process `pid` so far, voluntary (a thread went to sleep and
// was woken) and not: its wake-ups, near enough.
inline std::uint64_t context_switches_of(pid_t pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stoull(line.substr(line.find(':') + 1));
  }
  return total;
}

// CPU seconds (user and system) that process `pid` has used.
inline double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = s.rfind(')');
  std::vector<std::string> fields;
  std::size_t pos = close + 2;
  while (pos < s.size()) {
    auto next = s.find(' ', pos);
    fields.push_back(s.substr(pos, next - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  // utime and stime are fields 14 and 15 of the file; fields[0] here is field 3.
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// In the child: waits for the benchmark's SIGTERM (blocked before the fork).
inline void wait_for_stop() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  int sig = 0;
  sigwait(&set, &sig);
}

// In the child, at the end: what the service refused and dropped on the way in.
inline void print_connection_counts(const service::ServiceStats& s) {
  std::fprintf(stderr,
               "service: connects refused %llu (address) %llu (full) %llu (caps); handshakes reset %llu (evicted) "
               "%llu (expired); silent evicted %llu\n",
               (unsigned long long)s.connects_refused_address, (unsigned long long)s.connects_refused_full,
               (unsigned long long)s.refused_connections, (unsigned long long)s.handshakes_evicted,
               (unsigned long long)s.handshakes_expired, (unsigned long long)s.silent_evicted);
}

// Where a relay listens: what it writes to its port pipe. 0: none.
struct RelayPorts {
  std::uint16_t udp = 0;
  std::uint16_t ws = 0;
  std::uint16_t metrics = 0;
};

// In the child: tells the benchmark where the relay listens; a relay that cannot ends here.
inline void report_ports(int port_pipe, const RelayPorts& ports) {
  if (write(port_pipe, &ports, sizeof ports) != sizeof ports) _exit(1);
}

// A relay in a child process on core 0. `serve(port_pipe)` runs there: it writes its RelayPorts
// to the pipe (report_ports), serves until wait_for_stop() returns, and never returns itself. This
// process then keeps off core 0. pid is -1 when the relay did not start.
struct RelayProcess {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::uint16_t ws_port = 0;       // 0: none
  std::uint16_t metrics_port = 0;  // 0: none

  template <class Serve>
  explicit RelayProcess(Serve serve) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const pid_t child = fork();
    if (child == 0) {
      pin_to_core(0);
      close(pipe_fds[0]);
      serve(pipe_fds[1]);
      _exit(0);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    close(pipe_fds[1]);
    RelayPorts ports;
    const bool started = read(pipe_fds[0], &ports, sizeof ports) == sizeof ports;
    port = ports.udp;
    ws_port = ports.ws;
    metrics_port = ports.metrics;
    close(pipe_fds[0]);
    pid = started ? child : -1;
    if (!started) waitpid(child, nullptr, 0);
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int c = 1; c < int(std::thread::hardware_concurrency()); ++c) CPU_SET(c, &others);
    sched_setaffinity(0, sizeof others, &others);
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;
  ~RelayProcess() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

}  // namespace bb::bench

// boxbots-server: one room relay service per region.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/log.hpp"
#include "service/fleet/redis_link.hpp"
#include "service/server.hpp"

#ifndef BB_VERSION
#define BB_VERSION "0.0.0"
#endif

namespace {

// Plain decimal digits, with a minus sign at most: the integer parser would also take "0x10"
// (as 16) and "0b11".
const CLI::Validator decimal(
    [](std::string& text) -> std::string {
      const std::size_t sign = text.find_first_not_of('-') == 1 ? 1 : 0;
      if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos)
        return "must be a whole number in decimal digits; got '" + text + "'";
      return {};
    },
    "INT", "decimal");

// Counts read as signed so that "-1" is an error rather than a huge number.
template <class T>
void add_count(CLI::App& app, const std::string& name, T& target, long long lo, long long hi, const std::string& what) {
  app.add_option_function<long long>(
         name, [&target](long long v) { target = static_cast<T>(v); }, what)
      ->check(decimal)
      ->check(CLI::Range(lo, hi))
      ->default_str(std::to_string(target));
}

// Seconds: finite and within [lo, hi] (NaN compares false with everything, so a plain range
// check would let it through).
CLI::Validator finite_between(double lo, double hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        double v = 0;
        if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v < lo || v > hi)
          return bb::str("must be a number from ", lo, " to ", hi);
        return {};
      },
      "", "finite");
}

// The first line of a password file (a file written with a final newline keeps it out of the
// password); nothing when it cannot be read or holds no password.
std::optional<std::string> read_password(const std::string& path) {
  std::ifstream in(path);
  std::string password;
  if (!in || !std::getline(in, password)) return std::nullopt;
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) return std::nullopt;
  return password;
}

}  // namespace

int main(int argc, char** argv) {
  bb::service::ServiceConfig config;
  CLI::App app{"Boxbots room relay service"};
  app.set_version_flag("--version", std::string("boxbots-server ") + BB_VERSION);
  add_count(app, "--port", config.port, 0, 65535, "UDP port to listen on (0: any free port)");
  app.add_option("--bind", config.bind, "IPv4 address to listen on")->capture_default_str();
  add_count(app, "--max-rooms", config.max_rooms, 1, 1000000, "most rooms held at once");
  app.add_option("--region", config.region, "region name reported to players")->capture_default_str();
  add_count(app, "--max-peers", config.max_peers, 1, 4095,
            "most connections at once (at most 4095; default: what --max-rooms full rooms need)");
  add_count(app, "--max-room-players", config.max_room_players, 1, 32, "most players in one room");
  add_count(app, "--max-connections-per-address", config.max_connections_per_address, 1, 4095,
            "most connections from one IP address");
  add_count(app, "--max-pending-per-address", config.max_pending_per_address, 1, 4095,
            "most connections from one IP address still waiting for their hello");
  app.add_option("--hello-timeout", config.hello_timeout_s, "seconds a new connection has to say hello")
      ->check(finite_between(0.05, 60))->capture_default_str();
  app.add_option("--busy-hello-timeout", config.busy_hello_timeout_s,
                 "seconds to say hello while the connection table is 90% full")
      ->check(finite_between(0.05, 60))->capture_default_str();
  add_count(app, "--max-handshakes", config.max_handshakes, 0, 4095,
            "most connections in the transport handshake at once (0: half of --max-peers)");
  app.add_option("--handshake-timeout", config.handshake_timeout_s,
                 "seconds a connection has to finish the transport handshake")
      ->check(finite_between(0.1, 60))->capture_default_str();
  add_count(app, "--max-queued-bytes", config.max_queued_bytes, 65536, 1LL << 30,
            "bytes held for one receiver (sent, not acknowledged) before it is disconnected");
  add_count(app, "--max-queued-packets", config.max_queued_packets, 16, 1000000,
            "packets held for one receiver before it is disconnected");
  app.add_option("--status-interval", config.status_interval_s,
                 "seconds between load lines 'rooms=R players=P' (0: none; else at least 0.1)")
      ->check(finite_between(0, 86400))->capture_default_str();
  add_count(app, "--tick-ms", config.tick_ms, 0, 50,
            "milliseconds a service pass gathers before sending merged datagrams (0..50)");
  add_count(app, "--state-hold-ms", config.state_hold_ms, 0, 1000,
            "longest a room's state waits for its members' updates before going out (0..1000)");
  app.add_option("--directory", config.directory,
                 "room directory shared by the region's processes, redis://[USER[:PASSWORD]@]HOST:PORT "
                 "(none: this process alone)");
  std::string password_file;
  app.add_option("--directory-password-file", password_file,
                 "file holding the directory's password (else $BOXBOTS_REDIS_PASSWORD, or the URL's)");
  app.add_option("--public-address", config.public_address,
                 "HOST:PORT that players of other processes are sent to (needed with --directory on 0.0.0.0)");
  add_count(app, "--metrics-port", config.metrics_port, -1, 65535,
            "TCP port for HTTP /metrics, /live and /ready on the bind address (-1: none, 0: any free)");
  add_count(app, "--ws-port", config.ws_port, -1, 65535,
            "TCP port for browser players over WebSocket on the bind address (-1: none, 0: any free)");
  app.add_option("--ws-cert", config.ws_cert, "PEM certificate (chain) for wss:// on --ws-port; with --ws-key");
  app.add_option("--ws-key", config.ws_key, "PEM private key of --ws-cert");
  app.add_option("--ws-trusted-proxy", config.ws_trusted_proxies,
                 "address of a reverse proxy in front of --ws-port whose X-Forwarded-For is believed (repeatable)");
  app.add_option("--drain-grace", config.drain_grace_s,
                 "seconds rooms in play may go on after SIGTERM before the process stops")
      ->check(finite_between(0, 3600))->capture_default_str();
  // Every bad value ends with status 2, as the checks after parsing do; help and version with 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (app.count("--max-peers") == 0) config.max_peers = bb::service::peers_for_rooms(config.max_rooms);
  if (!password_file.empty()) {
    auto password = read_password(password_file);
    if (!password) {
      std::fprintf(stderr, "boxbots-server: directory-password-file '%s' cannot be read or is empty\n",
                   password_file.c_str());
      return 2;
    }
    config.directory_password = std::move(*password);
  } else if (const char* env = std::getenv("BOXBOTS_REDIS_PASSWORD"); env != nullptr && *env != '\0') {
    // The environment's password is a default: a password in the URL wins.
    auto url = bb::service::parse_redis_url(config.directory, nullptr);
    if (!url || url->password.empty()) config.directory_password = env;
  }

  if (auto why = bb::service::config_error(config)) {
    std::fprintf(stderr, "boxbots-server: %s\n", why->c_str());
    return 2;
  }

  // Block the stop signals before the service thread starts so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bb::service::Server server(config);
  if (!server.start()) {
    std::fprintf(stderr, "boxbots-server: %s\n", server.error().c_str());
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  if (signal_number == SIGTERM && config.drain_grace_s > 0 && server.stats().players > 0) {
    // An orchestrator's stop: take nobody new, let the matches in play end, then go. A second
    // signal, or the grace period running out, stops at once.
    server.drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(config.drain_grace_s);
    const timespec poll{0, 200'000'000};
    while (server.stats().players > 0 && std::chrono::steady_clock::now() < deadline) {
      if (sigtimedwait(&stop_signals, nullptr, &poll) > 0) break;
    }
    bb::log_info(server.stats().players > 0 ? "drain: grace period over" : "drain: every room has ended");
  }
  bb::log_info(bb::str("stopping on signal ", signal_number));
  server.stop();
  return 0;
}

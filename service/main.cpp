// boxbots-server: one room relay service per region.

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/core/log.hpp"
#include "service/server.hpp"

#ifndef BB_VERSION
#define BB_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  bb::service::ServiceConfig config;
  CLI::App app{"Boxbots room relay service"};
  app.set_version_flag("--version", std::string("boxbots-server ") + BB_VERSION);
  app.add_option("--port", config.port, "UDP port to listen on (0: any free port)")->capture_default_str();
  app.add_option("--bind", config.bind, "IPv4 address to listen on")->capture_default_str();
  app.add_option("--max-rooms", config.max_rooms, "most rooms held at once")->capture_default_str();
  app.add_option("--region", config.region, "region name reported to players")->capture_default_str();
  app.add_option("--max-peers", config.max_peers, "most connections at once (at most 4095)")->capture_default_str();
  app.add_option("--status-interval", config.status_interval_s,
                 "seconds between load lines 'rooms=R players=P' (0: none)")->capture_default_str();
  app.add_option("--tick-ms", config.tick_ms,
                 "milliseconds a service pass gathers before sending merged datagrams (0..50)")->capture_default_str();
  app.add_option("--state-hold-ms", config.state_hold_ms,
                 "longest a room's state waits for every member's update before going out (0..1000)")
      ->capture_default_str();
  app.add_option("--directory", config.directory,
                 "room directory shared by the region's processes, redis://HOST:PORT (none: this process alone)");
  app.add_option("--public-address", config.public_address,
                 "HOST:PORT that players of other processes are sent to (needed with --directory on 0.0.0.0)");
  app.add_option("--metrics-port", config.metrics_port,
                 "TCP port for HTTP /metrics, /live and /ready on the bind address (-1: none, 0: any free)")
      ->capture_default_str();
  app.add_option("--drain-grace", config.drain_grace_s,
                 "seconds rooms in play may go on after SIGTERM before the process stops")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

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

#pragma once
// Server metrics for a host: the Prometheus text format over HTTP, plus the two probes an
// orchestrator asks: /live (the process serves) and /ready (it listens, is registered in the
// directory when one is configured, and is not draining). Served by HttpServer, which answers
// the probes even while its connections are being flooded.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "service/fleet/http_server.hpp"
#include "service/fleet/room_directory.hpp"
#include "service/stats.hpp"

namespace bb::service {

// What the fleet side adds to the service's own counters.
struct FleetStatus {
  bool directory_configured = false;
  bool directory_healthy = false;
  DirectoryCounters directory;  // errors, entries left out, unanswered address checks
  std::uint64_t redirects = 0;
  std::uint64_t redirects_unsendable = 0;
  bool draining = false;
  bool ready = false;
  // Requests the metrics port refused, by reason (filled in by the endpoint itself).
  std::array<std::uint64_t, http_refusal_count> http_refused{};
};

// The service's figures as Prometheus text (format version 0.0.4).
std::string prometheus_text(const ServiceStats& stats, const FleetStatus& fleet);

class MetricsEndpoint {
 public:
  using StatsFn = std::function<ServiceStats()>;
  using FleetFn = std::function<FleetStatus()>;
  MetricsEndpoint(StatsFn stats, FleetFn fleet);
  ~MetricsEndpoint();  // stops
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Listens on bind:port (TCP; port 0 picks one) on a thread of its own. False, with why, when
  // the address cannot be bound.
  bool start(const std::string& bind, std::uint16_t port, std::string* why);
  void stop();
  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb::service

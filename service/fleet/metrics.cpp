#include "service/fleet/metrics.hpp"

#include <httplib.h>

#include <thread>

#include "platform/core/log.hpp"

namespace bb::service {

namespace {

void metric(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += str("# HELP ", name, " ", help, "\n# TYPE ", name, " ", type, "\n");
}

}  // namespace

std::string prometheus_text(const ServiceStats& s, const FleetStatus& f) {
  std::string out;
  auto gauge = [&](std::string_view name, std::string_view help, auto value) {
    metric(out, name, "gauge", help);
    out += str(name, " ", value, "\n");
  };
  auto counter = [&](std::string_view name, std::string_view help, auto value) {
    metric(out, name, "counter", help);
    out += str(name, " ", value, "\n");
  };
  gauge("boxbots_rooms", "Rooms open on this process.", s.rooms);
  gauge("boxbots_players", "Connections that said hello.", s.players);
  gauge("boxbots_connections", "Transport connections.", s.connections);
  counter("boxbots_datagrams_in_total", "Datagrams received.", s.datagrams_in);
  counter("boxbots_bytes_in_total", "Bytes received.", s.bytes_in);
  counter("boxbots_packets_out_total", "Packets handed to the transport.", s.packets_out);
  counter("boxbots_state_packets_out_total", "State packets sent (one datagram each).", s.state_packets_out);
  counter("boxbots_datagrams_out_total", "Datagrams sent.", s.datagrams_out);
  counter("boxbots_bytes_out_total", "Bytes sent.", s.bytes_out);
  counter("boxbots_state_entries_in_total", "State entries accepted from owners.", s.state_entries_in);
  counter("boxbots_state_entries_out_total", "State entries written to receivers.", s.state_entries_out);
  counter("boxbots_disconnected_for_faults_total", "Players disconnected for bad messages.",
          s.disconnected_for_faults);
  gauge("boxbots_handshakes", "Connections in the transport handshake (connect answered, not acknowledged).",
        s.handshakes);
  metric(out, "boxbots_connects_refused_total", "counter", "Connection attempts refused, by reason.");
  out += str("boxbots_connects_refused_total{reason=\"address_waiting\"} ", s.connects_refused_address, "\n");
  out += str("boxbots_connects_refused_total{reason=\"address_caps\"} ", s.refused_connections, "\n");
  out += str("boxbots_connects_refused_total{reason=\"table_full\"} ", s.connects_refused_full, "\n");
  metric(out, "boxbots_connections_dropped_total", "counter", "Connections dropped before their hello, by reason.");
  out += str("boxbots_connections_dropped_total{reason=\"handshake_timeout\"} ", s.handshakes_expired, "\n");
  out += str("boxbots_connections_dropped_total{reason=\"handshake_evicted\"} ", s.handshakes_evicted, "\n");
  out += str("boxbots_connections_dropped_total{reason=\"silent_evicted\"} ", s.silent_evicted, "\n");
  metric(out, "boxbots_dropped_total", "counter", "Messages dropped, by reason.");
  for (std::size_t i = 1; i < net::fault_count; ++i)
    out += str("boxbots_dropped_total{reason=\"", net::name_of(static_cast<net::Fault>(i)), "\"} ", s.dropped[i], "\n");
  metric(out, "boxbots_relay_hold_seconds", "histogram",
         "Time a room's state waited in the service before it went out.");
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < relay_hold_bucket_ms.size(); ++i) {
    cumulative += s.relay_hold[i];
    out += str("boxbots_relay_hold_seconds_bucket{le=\"", relay_hold_bucket_ms[i] / 1000.0, "\"} ", cumulative, "\n");
  }
  cumulative += s.relay_hold[relay_hold_bucket_ms.size()];
  out += str("boxbots_relay_hold_seconds_bucket{le=\"+Inf\"} ", cumulative, "\n");
  out += str("boxbots_relay_hold_seconds_sum ", s.relay_hold_sum_ms / 1000.0, "\n");
  out += str("boxbots_relay_hold_seconds_count ", cumulative, "\n");
  gauge("boxbots_directory_configured", "Whether a room directory is configured.", int(f.directory_configured));
  gauge("boxbots_directory_up", "Whether the last exchange with the room directory worked.", int(f.directory_healthy));
  counter("boxbots_directory_errors_total", "Failed exchanges with the room directory.", f.directory_errors);
  counter("boxbots_redirects_total", "Players sent to a room on another process.", f.redirects);
  gauge("boxbots_draining", "Whether the process takes no new rooms.", int(f.draining));
  gauge("boxbots_ready", "Whether the process is ready for players.", int(f.ready));
  return out;
}

struct MetricsEndpoint::Impl {
  StatsFn stats;
  FleetFn fleet;
  httplib::Server http;
  std::thread thread;
  int port = 0;
};

MetricsEndpoint::MetricsEndpoint(StatsFn stats, FleetFn fleet) : impl_(std::make_unique<Impl>()) {
  impl_->stats = std::move(stats);
  impl_->fleet = std::move(fleet);
  Impl& m = *impl_;
  m.http.Get("/metrics", [&m](const httplib::Request&, httplib::Response& res) {
    res.set_content(prometheus_text(m.stats(), m.fleet()), "text/plain; version=0.0.4");
  });
  m.http.Get("/live", [](const httplib::Request&, httplib::Response& res) { res.set_content("live\n", "text/plain"); });
  m.http.Get("/ready", [&m](const httplib::Request&, httplib::Response& res) {
    const FleetStatus f = m.fleet();
    res.status = f.ready ? 200 : 503;
    res.set_content(f.ready ? "ready\n" : (f.draining ? "draining\n" : "not ready\n"), "text/plain");
  });
}

MetricsEndpoint::~MetricsEndpoint() { stop(); }

bool MetricsEndpoint::start(const std::string& bind, std::uint16_t port, std::string* why) {
  Impl& m = *impl_;
  m.port = port == 0 ? m.http.bind_to_any_port(bind.c_str()) : (m.http.bind_to_port(bind.c_str(), port) ? port : -1);
  if (m.port <= 0) {
    if (why) *why = str("cannot serve metrics on ", bind, ":", port);
    return false;
  }
  m.thread = std::thread([&m] { m.http.listen_after_bind(); });
  log_info(str("metrics on http://", bind, ":", m.port, "/metrics"));
  return true;
}

void MetricsEndpoint::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->http.stop();
  impl_->thread.join();
}

std::uint16_t MetricsEndpoint::port() const { return static_cast<std::uint16_t>(impl_->port); }

}  // namespace bb::service

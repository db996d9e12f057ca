/*
 * Turns copies of the service's and the fleet's figures into Prometheus text and answers /metrics,
 * /live and /ready through an HttpServer that the endpoint owns. The constructor wires the two
 * callbacks into a handler, and nothing runs until start() puts the server on its thread. From
 * then on a scrape goes from the handler through both callbacks into prometheus_text, which keeps
 * no state between calls. The callbacks are therefore called on the server's thread and must be
 * fit for that, and one that blocks holds up the other paths too.
 */
#include "service/fleet/metrics.hpp"

#include "platform/core/log.hpp"

namespace bb::service {

namespace {

// Starts a metric family. The format wants this header once, ahead of the family's samples, so a
// family with several samples calls it once and then adds its lines. The help text goes in
// unescaped and must hold no line break or backslash.
void metric(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += str("# HELP ", name, " ", help, "\n# TYPE ", name, " ", type, "\n");
}

}  // namespace

std::string prometheus_text(const ServiceStats& s, const FleetStatus& f) {
  std::string out;
  // For a family with a single unlabelled sample: header and value are written together, so a name
  // may be passed here only once per text.
  auto gauge = [&](std::string_view name, std::string_view help, auto value) {
    metric(out, name, "gauge", help);
    out += str(name, " ", value, "\n");
  };
  auto counter = [&](std::string_view name, std::string_view help, auto value) {
    metric(out, name, "counter", help);
    out += str(name, " ", value, "\n");
  };
  // One sample of a family whose samples differ by their reason.
  auto by_reason = [&](std::string_view name, std::string_view reason, auto value) {
    // Writes no header, so metric() has to come first. With "table_full" and 3 the line ends in
    // {reason="table_full"} 3. The reason is not escaped: a quote, backslash or line break in it
    // would spoil the whole scrape.
    out += str(name, "{reason=\"", reason, "\"} ", value, "\n");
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
  counter("boxbots_disconnected_for_faults_total", "Players disconnected for bad messages.", s.disconnected_for_faults);
  gauge("boxbots_handshakes", "Connections in the transport handshake (connect answered, not acknowledged).",
        s.handshakes);
  // The samples of one family must follow each other directly, so a new reason belongs in this
  // group and not at the end of the text.
  metric(out, "boxbots_connects_refused_total", "counter", "Connection attempts refused, by reason.");
  by_reason("boxbots_connects_refused_total", "address_waiting", s.connects_refused_address);
  by_reason("boxbots_connects_refused_total", "address_caps", s.refused_connections);
  by_reason("boxbots_connects_refused_total", "table_full", s.connects_refused_full);
  metric(out, "boxbots_connections_dropped_total", "counter", "Connections dropped before their hello, by reason.");
  by_reason("boxbots_connections_dropped_total", "handshake_timeout", s.handshakes_expired);
  by_reason("boxbots_connections_dropped_total", "handshake_evicted", s.handshakes_evicted);
  by_reason("boxbots_connections_dropped_total", "silent_evicted", s.silent_evicted);
  gauge("boxbots_ws_connections", "WebSocket connections (browser players) upgraded and open.", s.ws_connections);
  gauge("boxbots_ws_players", "WebSocket connections that said hello.", s.ws_players);
  counter("boxbots_ws_messages_in_total", "WebSocket messages received.", s.ws_messages_in);
  counter("boxbots_ws_bytes_in_total", "WebSocket message bytes received.", s.ws_bytes_in);
  counter("boxbots_ws_messages_out_total", "WebSocket messages written.", s.ws_messages_out);
  counter("boxbots_ws_bytes_out_total", "WebSocket message bytes written.", s.ws_bytes_out);
  counter("boxbots_ws_refused_connections_total", "WebSocket TCP connections refused over the caps.",
          s.ws_refused_connections);
  counter("boxbots_ws_handshake_timeouts_total", "WebSocket connections closed before finishing the upgrade.",
          s.ws_handshake_timeouts);
  counter("boxbots_ws_bad_frames_total", "WebSocket connections closed for a bad or oversized message or flooding.",
          s.ws_bad_frames);
  counter("boxbots_ws_state_replaced_total", "State packets dropped unsent behind a blocked socket for a newer one.",
          s.ws_state_replaced);
  metric(out, "boxbots_dropped_total", "counter", "Messages dropped, by reason.");
  // Starts at 1, so s.dropped[0] is not exported. The loop relies on the Fault values running
  // without gaps below net::fault_count and on dropped being indexed by them.
  for (std::size_t i = 1; i < net::fault_count; ++i)
    by_reason("boxbots_dropped_total", net::name_of(static_cast<net::Fault>(i)), s.dropped[i]);
  metric(out, "boxbots_relay_hold_seconds", "histogram",
         "Time a room's state waited in the service before it went out.");
  // Prometheus buckets are cumulative, each counting everything up to its bound, while relay_hold
  // counts each bucket apart. Counts of 3, 2 and 1 are written as 3, 5 and 6.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < relay_hold_bucket_ms.size(); ++i) {
    cumulative += s.relay_hold[i];
    // The bounds are in milliseconds and the metric is in seconds. Dividing by 1000.0 keeps the
    // fraction: 5 becomes 0.005, where a whole-number division would give 0.
    out += str("boxbots_relay_hold_seconds_bucket{le=\"", relay_hold_bucket_ms[i] / 1000.0, "\"} ", cumulative, "\n");
  }
  // relay_hold has one slot more than there are bounds; the last one enters only the +Inf bucket.
  cumulative += s.relay_hold[relay_hold_bucket_ms.size()];
  out += str("boxbots_relay_hold_seconds_bucket{le=\"+Inf\"} ", cumulative, "\n");
  out += str("boxbots_relay_hold_seconds_sum ", s.relay_hold_sum_ms / 1000.0, "\n");
  // The format requires the count to equal the +Inf bucket, so both are written from the same sum.
  out += str("boxbots_relay_hold_seconds_count ", cumulative, "\n");
  // The cast makes the sample a plain 0 or 1, whatever str does with a bool.
  gauge("boxbots_directory_configured", "Whether a room directory is configured.", int(f.directory_configured));
  gauge("boxbots_directory_up", "Whether the last exchange with the room directory worked.", int(f.directory_healthy));
  counter("boxbots_directory_errors_total", "Failed exchanges with the room directory.", f.directory.errors);
  metric(out, "boxbots_directory_entries_left_out_total", "counter",
         "Directory entries not used for placement, by reason.");
  by_reason("boxbots_directory_entries_left_out_total", "refused", f.directory.refused_entries);
  by_reason("boxbots_directory_entries_left_out_total", "stale", f.directory.stale_entries);
  counter("boxbots_directory_over_cap_total", "Refreshes that found more entries than they may read.",
          f.directory.over_cap_refreshes);
  counter("boxbots_directory_unanswered_checks_total", "Checks of another process's address that got no answer.",
          f.directory.unanswered);
  counter("boxbots_redirects_total", "Players sent to a room on another process.", f.redirects);
  counter("boxbots_redirects_unsendable_total", "Redirects the protocol could not carry (placed here instead).",
          f.redirects_unsendable);
  gauge("boxbots_draining", "Whether the process takes no new rooms.", int(f.draining));
  gauge("boxbots_ready", "Whether the process is ready for players.", int(f.ready));
  metric(out, "boxbots_http_refused_total", "counter", "Requests to the metrics port refused, by reason.");
  // Starts at 0, as every HttpRefusal value is a reason. A new value also needs http_refusal_count
  // raised, or it is missing here.
  for (std::size_t i = 0; i < http_refusal_count; ++i)
    by_reason("boxbots_http_refused_total", name_of(static_cast<HttpRefusal>(i)), f.http_refused[i]);
  return out;
}

// The handler keeps a reference to this object, so it must stay at one address while the server
// exists. Members are destroyed in reverse order: http comes last so that the server goes before
// the callbacks it uses.
struct MetricsEndpoint::Impl {
  StatsFn stats;
  FleetFn fleet;
  std::unique_ptr<HttpServer> http;
};

MetricsEndpoint::MetricsEndpoint(StatsFn stats, FleetFn fleet) : impl_(std::make_unique<Impl>()) {
  impl_->stats = std::move(stats);
  impl_->fleet = std::move(fleet);
  Impl& m = *impl_;
  m.http = std::make_unique<HttpServer>([&m](std::string_view path) -> std::optional<HttpResponse> {
    // Paths are compared whole, so "/metrics/" gets a 404. The server has already cut off any
    // query.
    if (path == "/metrics") {
      FleetStatus f = m.fleet();
      // Only the server knows its refusals, so they are filled in here, over whatever the fleet
      // callback left in that field.
      f.http_refused = m.http->refusals();
      return HttpResponse{200, "text/plain; version=0.0.4", prometheus_text(m.stats(), f)};
    }
    // Asks neither callback: the answer shows that the server's thread runs, and nothing about the
    // directory or draining.
    if (path == "/live") return HttpResponse{200, "text/plain", "live\n"};
    if (path == "/ready") {
      const FleetStatus f = m.fleet();
      // The status depends on ready alone; draining only picks the words of a 503. With ready
      // false and draining true the answer is 503 "draining".
      return HttpResponse{f.ready ? 200 : 503, "text/plain",
                          f.ready ? "ready\n" : (f.draining ? "draining\n" : "not ready\n")};
    }
    return std::nullopt;
  });
}

// Stops the server while impl_ still exists, since the handler reaches into it.
MetricsEndpoint::~MetricsEndpoint() { stop(); }

bool MetricsEndpoint::start(const std::string& bind, std::uint16_t port, std::string* why) {
  if (!impl_->http->start(bind, port, why)) return false;
  // Logs the port the server reports and not the argument, which may be 0 for "pick one".
  log_info(str("metrics on http://", bind, ":", impl_->http->port(), "/metrics"));
  return true;
}

void MetricsEndpoint::stop() { impl_->http->stop(); }

std::uint16_t MetricsEndpoint::port() const { return impl_->http->port(); }

}  // namespace bb::service

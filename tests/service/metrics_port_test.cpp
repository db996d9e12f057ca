// The HTTP port of a server (metrics and probes) against hostile clients over raw TCP: endless
// headers, bodies, ranges, slow clients and floods of idle connections. Whatever they do, what
// they cost the server is bounded and the probes are answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "service/fleet/http_server.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/tcp_client.hpp"

namespace bb::test {
namespace {

struct MetricsPortTest : ::testing::Test {
  LoopbackService server{[] {
    service::ServiceConfig c;
    c.region = "test";
    c.metrics_port = 0;
    return c;
  }()};
  void SetUp() override { ASSERT_NE(server.metrics_port(), 0); }
  std::uint16_t port() const { return server.metrics_port(); }
};

// Sends `head` and then `filler` over and over, reading whatever comes back, until the server
// closes the connection or `limit` bytes are sent. Returns what came back and how much went.
struct Streamed {
  std::string reply;
  std::size_t sent = 0;
};
Streamed stream(std::uint16_t port, const std::string& head, const std::string& filler, std::size_t limit) {
  TcpConnection c;
  Streamed out;
  if (!c.connect(port)) return out;
  bool open = c.send(head);
  out.sent = head.size();
  while (open && out.sent < limit) {
    open = c.send(filler);
    if (open) out.sent += filler.size();
    out.reply += c.read_some(0ms);
  }
  if (auto rest = c.read_until_closed(2s)) out.reply += *rest;
  return out;
}

TEST_F(MetricsPortTest, RequestsAProbeNeverMakesAreRefusedAndCutOff) {
  const std::string headers(16 * 1024, 'h');
  std::string many_headers;
  for (int i = 0; i < 100; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    const char* what;
    std::string head;
    std::string filler;  // sent after the head until the server hangs up; empty: nothing
    int status;
    const char* reason;  // the boxbots_http_refused_total reason it is counted under
  };
  const Case cases[] = {
      {"endless header lines", "GET /live HTTP/1.1\r\n", "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n", 431,
       "too_many_headers"},
      {"one endless header", "GET /live HTTP/1.1\r\nX-Long: ", headers, 431, "head_too_large"},
      {"a huge body by length", "GET /metrics HTTP/1.1\r\nContent-Length: 4000000000\r\n\r\n",
       std::string(64 * 1024, 'b'), 413, "body"},
      {"a chunked body", "GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "1000\r\n" + headers, 413,
       "body"},
      {"a POST", "POST /metrics HTTP/1.1\r\nContent-Length: 4000000000\r\n\r\n", std::string(64 * 1024, 'b'), 405,
       "method"},
      {"a hundred headers", "GET /live HTTP/1.1\r\n" + many_headers + "\r\n", "", 431, "too_many_headers"},
      {"not HTTP", "HELLO\r\n\r\n", "", 400, "malformed"},
  };
  for (const Case& c : cases) {
    // Far more than the server may hold: the answer and the hang-up must come long before.
    const auto result = stream(port(), c.head, c.filler, c.filler.empty() ? 0 : 256u << 20);
    const auto reply = parse_http_reply(result.reply);
    ASSERT_TRUE(reply) << c.what << ": " << result.reply.substr(0, 200);
    EXPECT_EQ(reply->status, c.status) << c.what;
    if (!c.filler.empty()) {
      EXPECT_LT(result.sent, 64u << 20) << c.what << ": the server went on reading";
    }
  }
  const auto metrics = http_get(port(), "/metrics");
  ASSERT_TRUE(metrics);
  for (const char* line : {"{reason=\"too_many_headers\"} 2\n", "{reason=\"head_too_large\"} 1\n",
                           "{reason=\"body\"} 2\n", "{reason=\"method\"} 1\n", "{reason=\"malformed\"} 1\n"})
    EXPECT_NE(metrics->body.find(std::string("boxbots_http_refused_total") + line), std::string::npos)
        << line << metrics->body;
  // And the port still serves.
  const auto live = http_get(port(), "/live");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->status, 200);
}

TEST_F(MetricsPortTest, RangesAreNeverAnsweredPartByPart) {
  const auto plain = http_get(port(), "/metrics");
  ASSERT_TRUE(plain);
  struct Case {
    int ranges;
    int status;  // 2,000 ranges do not fit in a request head; 500 do, and are ignored
  };
  for (const Case c : {Case{2000, 431}, Case{500, 200}}) {
    std::string ranges = "bytes=0-0";
    for (int i = 1; i < c.ranges; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
    TcpConnection http;
    ASSERT_TRUE(http.connect(port()));
    ASSERT_TRUE(http.send("GET /metrics HTTP/1.1\r\nRange: " + ranges + "\r\n\r\n"));
    const auto raw = http.read_until_closed();
    ASSERT_TRUE(raw) << c.ranges;
    const auto reply = parse_http_reply(*raw);
    ASSERT_TRUE(reply) << c.ranges;
    EXPECT_EQ(reply->status, c.status) << c.ranges;
    EXPECT_NE(reply->head.find("Accept-Ranges: none"), std::string::npos);
    EXPECT_LT(raw->size(), plain->body.size() + 1024) << c.ranges << ": at most one whole copy of the text";
  }
}

TEST_F(MetricsPortTest, ProbesAreAnsweredWhileIdleConnectionsFloodThePort) {
  // Many times the connection table, from one address, none ever sending a request; and a few
  // that send a header byte now and then.
  std::vector<TcpConnection> idle(300);
  for (auto& c : idle) ASSERT_TRUE(c.connect(port()));
  std::vector<TcpConnection> slow(8);
  for (auto& c : slow) {
    ASSERT_TRUE(c.connect(port()));
    c.send("GET /live HTTP/1.1\r\n");
  }
  for (const char* path : {"/live", "/ready", "/metrics"}) {
    // Well inside the time a slow client is given: the probe cannot have waited for one to go.
    const auto reply = http_get(port(), path, 3s);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 200) << path;
  }
  const auto metrics = http_get(port(), "/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->body.find("boxbots_http_refused_total{reason=\"pushed_out\"} 0\n"), std::string::npos)
      << "idle connections made room for the probes";
  EXPECT_NE(metrics->body.find("boxbots_http_refused_total{reason=\"pushed_out\"} "), std::string::npos);
}

TEST_F(MetricsPortTest, HeadAnswersWithoutABody) {
  const auto head = http_request(port(), "HEAD", "/live");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_NE(head->head.find("Content-Length: 5\r\n"), std::string::npos) << head->head;
  EXPECT_TRUE(head->body.empty());
  const auto missing = http_get(port(), "/nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  const auto with_query = http_get(port(), "/live?probe=1");
  ASSERT_TRUE(with_query);
  EXPECT_EQ(with_query->status, 200);
}

// The server's own deadlines, shortened so that the test need not wait for the real ones.
TEST(HttpServer, SlowClientsAreCutOffAtTheirDeadline) {
  service::HttpLimits limits;
  limits.request_timeout = 300ms;
  service::HttpServer http([](std::string_view) { return service::HttpResponse{200, "text/plain", "ok\n"}; }, limits);
  std::string why;
  ASSERT_TRUE(http.start("127.0.0.1", 0, &why)) << why;
  TcpConnection slow;
  ASSERT_TRUE(slow.connect(http.port()));
  // A byte every 50 ms keeps a connection busy for ever unless the whole request has a deadline.
  const std::string request = "GET / HTTP/1.1\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
  std::string reply;
  for (char byte : request) {
    if (!slow.send(std::string(1, byte))) break;
    reply += slow.read_some(50ms);
    if (!reply.empty()) break;
  }
  if (auto rest = slow.read_until_closed(2s)) reply += *rest;
  const auto parsed = parse_http_reply(reply);
  ASSERT_TRUE(parsed) << reply;
  EXPECT_EQ(parsed->status, 408);
  EXPECT_EQ(http.refusals()[static_cast<std::size_t>(service::HttpRefusal::timed_out)], 1u);
  EXPECT_EQ(http.answered(), 0u);
  // A prompt one is answered.
  const auto ok = http_get(http.port(), "/");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "ok\n");
}

}  // namespace
}  // namespace bb::test

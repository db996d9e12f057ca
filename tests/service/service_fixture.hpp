#pragma once
// The service's own tests: a real room service on loopback (of region "test", started again with
// another configuration when a case asks) and raw protocol clients for it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/loopback_service.hpp"
#include "tests/support/net/raw_client.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {

// Actor `actor`'s object number `n` of template `template_name`, placed at (1, 2).
inline net::Instantiate object(std::int32_t actor, std::int32_t n, std::string template_name,
                               std::vector<net::CreationValue> data = {}) {
  return net::Instantiate{net::make_view_id(actor, n), std::move(template_name), {1, 2, 0}, {}, 0, std::move(data)};
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { start_service(service::ServiceConfig{}); }
  void TearDown() override { server_.reset(); }

  void start_service(service::ServiceConfig config) {
    server_.reset();
    config.region = "test";
    server_ = std::make_unique<LoopbackService>(config);
  }

  std::unique_ptr<RawClient> player(const std::string& nickname, const std::string& version = "1.0") {
    auto c = std::make_unique<RawClient>();
    // EXPECT rather than ASSERT, because the function returns a value; a client that failed to
    // join is still returned.
    EXPECT_TRUE(c->join_service(server_->port(), version, nickname)) << nickname;
    return c;
  }

  // Waits for the service's counters (refreshed every few milliseconds) to satisfy pred.
  ::testing::AssertionResult stats_reach(const std::function<bool(const service::ServiceStats&)>& pred,
                                         std::chrono::milliseconds timeout = 2s) {
    return wait_until([&] { return pred(server_->stats()); }, timeout, "the service's counters");
  }

  std::unique_ptr<LoopbackService> server_;
};

}  // namespace bb::test

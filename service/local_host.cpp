/*
 * Moves packets between in-memory pipes and the room service, on the caller's thread. open() ties
 * a pipe to a session; run() hands the queued packets to the service, closes the sessions of
 * clients that left, and calls deliver() to move the outboxes into the pipes. A client whose
 * session is null is finished, and run() drops it at the end of the pass.
 */
#include "service/local_host.hpp"

#include <algorithm>

#include "platform/net/protocol/limits.hpp"
#include "service/room_service.hpp"

namespace bb::service {

namespace {
// Connections in the same page come from nowhere else: the loopback address, for the
// per-address caps.
constexpr std::uint32_t page_address = 0x0100007f;
}  // namespace

LocalHost::LocalHost(ServiceConfig config) : service_(std::make_unique<RoomService>(std::move(config))) {}

LocalHost::~LocalHost() {
  // The shutdown comes before deliver() so that what it puts in the outboxes still reaches the
  // pipes before they are marked closed.
  service_->shut_down();
  deliver();
  for (Client& c : clients_) {
    c.pipe->service_closed = true;
    // The callback holds a bare `this`, and a client may keep its pipe longer than the host lives.
    c.pipe->run_service = nullptr;
  }
}

std::shared_ptr<net::LocalPipe> LocalHost::open() {
  auto pipe = std::make_shared<net::LocalPipe>();
  Session* session = service_->open_session(pipe.get(), page_address, Clock::now());
  if (!session) {
    pipe->service_closed = true;
    return pipe;
  }
  pipe->run_service = [this] { run(); };
  clients_.push_back({pipe, session});
  return pipe;
}

void LocalHost::run() {
  if (running_) return;
  running_ = true;
  const auto now = Clock::now();
  for (Client& c : clients_) {
    while (!c.pipe->to_service.empty() && c.session) {
      net::PipePacket p = std::move(c.pipe->to_service.front());
      c.pipe->to_service.pop_front();
      service_->receive(*c.session, p.channel, p.bytes, now);
    }
    // Tested after the queue is drained, so packets sent just before closing are still handled.
    if (c.pipe->client_closed && c.session) {
      service_->close_session(*c.session);
      c.session = nullptr;
    }
  }
  // Nothing is ever lost in memory: no hello needs a second window.
  service_->expire_silent(now, Clock::time_point{});
  deliver();
  std::erase_if(clients_, [](const Client& c) {
    if (c.session) return false;
    c.pipe->run_service = nullptr;
    return true;
  });
  running_ = false;
}

void LocalHost::deliver() {
  std::vector<Session*> ending;
  for (Session* s : service_->take_ready(Clock::now())) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.session == s; });
    if (it == clients_.end()) continue;
    net::LocalPipe& pipe = *it->pipe;
    for (auto& p : s->outbox.reliable()) pipe.to_client.push_back({net::reliable_channel, std::move(p)});
    for (auto& p : s->outbox.state()) pipe.to_client.push_back({net::state_channel, std::move(p)});
    s->outbox.clear_sent();
    if (s->phase == Session::Phase::closing && s->close_cause) {
      pipe.service_closed = true;
      ending.push_back(s);
    }
  }
  // Closing waits until the loop over the ready sessions is done, and clearing the pointer keeps
  // run() from using a closed session.
  for (Session* s : ending) {
    service_->close_session(*s);
    for (Client& c : clients_)
      if (c.session == s) c.session = nullptr;
  }
}

ServiceStats LocalHost::stats() const { return service_->stats(); }

}  // namespace bb::service

#include "platform/net/in_page_link.hpp"

#include "platform/net/protocol/local_pipe.hpp"

namespace bb::net_detail {

InPageLink::InPageLink(std::function<std::shared_ptr<net::LocalPipe>()> open_pipe) : open_pipe_(std::move(open_pipe)) {}

InPageLink::~InPageLink() { disconnect_now(); }

bool InPageLink::connect(std::string_view, std::uint32_t, std::string& error) {
  disconnect_now();
  pipe_ = open_pipe_ ? open_pipe_() : nullptr;
  if (!pipe_) {
    error = "the room service in the page did not start";
    return false;
  }
  announce_ = true;
  return true;
}

bool InPageLink::active() const { return pipe_ && !pipe_->client_closed; }

void InPageLink::send(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  if (!active() || bytes.empty()) return;
  pipe_->to_service.push_back({channel, {bytes.begin(), bytes.end()}});
}

void InPageLink::send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) { send(channel, bytes); }

void InPageLink::send_at(double, std::vector<Outgoing> packets) {
  for (const Outgoing& p : packets) send(p.channel, p.bytes);
}

void InPageLink::poll(std::vector<Incoming>& out) {
  if (!pipe_) return;
  if (announce_) {
    out.push_back({Incoming::Kind::connected, 0, {}});
    announce_ = false;
  }
  // The service may end this link from inside (its host going): hold the pipe meanwhile.
  const std::shared_ptr<net::LocalPipe> pipe = pipe_;
  if (pipe->run_service) pipe->run_service();
  if (!pipe->client_closed) {
    for (net::PipePacket& p : pipe->to_client) out.push_back({Incoming::Kind::data, p.channel, std::move(p.bytes)});
  }
  pipe->to_client.clear();
  // An orderly end (ours, once the service has seen it, or the service's) is reported; the
  // service's host forgets the pipe when it sees the close.
  if (pipe->service_closed || pipe->client_closed) {
    out.push_back({Incoming::Kind::disconnected, 0, {}});
    pipe_.reset();
  }
}

void InPageLink::disconnect() {
  if (!active()) return;
  pipe_->client_closed = true;
}

void InPageLink::disconnect_now() {
  if (!pipe_) return;
  const std::shared_ptr<net::LocalPipe> pipe = std::move(pipe_);
  pipe->client_closed = true;
  announce_ = false;
  // The service hears of it now rather than when a client next looks for input.
  if (pipe->run_service) pipe->run_service();
}

}  // namespace bb::net_detail

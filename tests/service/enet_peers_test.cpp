// What the service reads of ENet's insides against what the library does, on two real hosts on
// loopback: a connect request as the service's host reads it, when the next service call has
// something to send (for an idle connected peer and for one waiting on an acknowledgement), and
// when one call leaves datagrams unread (past its count, or behind a connection). A new ENet fails
// here, or earlier at its version.
//
// ENet's clock is moved forward (enet_time_set) to just before and to the moment an answer names,
// so that no case waits for it in real time.

#include "service/enet_peers.hpp"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace bb::test {
namespace {

namespace enet_peers = service::enet_peers;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

static_assert(ENET_VERSION == enet_peers::mirrored_version, "service/enet_peers.cpp mirrors another ENet version");

TEST(EnetPeers, TheLibraryLinkedIsTheVersionMirrored) {
  EXPECT_EQ(enet_linked_version(), enet_peers::mirrored_version)
      << "built against libenet " << ENET_VERSION_MAJOR << "." << ENET_VERSION_MINOR << "." << ENET_VERSION_PATCH
      << ", linked with another";
}

// The last connect request the service side's host read, as connect_request saw it.
std::optional<enet_peers::ConnectRequest> seen_request;

int ENET_CALLBACK note_connect_request(ENetHost* host, ENetEvent*) {
  if (auto request = enet_peers::connect_request(host)) seen_request = request;
  return 0;
}

// A service side and a client side, both set up as the service's host is (checksums), connected
// and then left quiet: no command or acknowledgement in flight either way.
class EnetPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(enet_initialize(), 0);
    seen_request.reset();
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.1");
    service_ = enet_host_create(&bind, 4, 2, 0, 0);
    ASSERT_NE(service_, nullptr);
    service_->checksum = enet_crc32;
    service_->intercept = note_connect_request;
    client_ = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(client_, nullptr);
    client_->checksum = enet_crc32;
    ENetAddress to = service_->address;
    enet_address_set_host_ip(&to, "127.0.0.1");
    to_service_ = enet_host_connect(client_, &to, 2, 0);
    ASSERT_NE(to_service_, nullptr);

    const auto give_up = Clock::now() + 5s;
    while ((to_client_ == nullptr || to_service_->state != ENET_PEER_STATE_CONNECTED) && Clock::now() < give_up) {
      pump();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(to_client_, nullptr) << "the service side saw no connection";
    ASSERT_EQ(to_service_->state, ENET_PEER_STATE_CONNECTED);
    // The last acknowledgements of the handshake go out and arrive.
    for (int i = 0; i < 20; ++i) {
      pump();
      std::this_thread::sleep_for(1ms);
    }
  }
  void TearDown() override {
    if (client_ != nullptr) enet_host_destroy(client_);
    if (service_ != nullptr) enet_host_destroy(service_);
    enet_deinitialize();
  }

  void pump() {
    for (ENetHost* host : {service_, client_}) {
      ENetEvent event;
      for (int r = enet_host_service(host, &event, 0); r > 0; r = enet_host_check_events(host, &event)) {
        if (event.type == ENET_EVENT_TYPE_CONNECT && host == service_) to_client_ = event.peer;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
    }
  }

  // Whether a service call on the client side made at ENet time `at` sends anything. The service
  // side is not serviced meanwhile, so nothing comes back. Nullopt when the call did not end
  // before `before` on ENet's clock (the thread was held up): the answer would say nothing.
  std::optional<bool> client_sends_at(enet_uint32 at, enet_uint32 before) {
    const auto sent = client_->totalSentPackets;
    enet_time_set(at);
    ENetEvent event;
    if (enet_host_service(client_, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
    if (static_cast<std::int32_t>(enet_time_get() - before) >= 0) return std::nullopt;
    return client_->totalSentPackets != sent;
  }

  // transport_due's answer is the moment ENet's own service call first sends: nothing a
  // millisecond before it, something at it.
  void expect_due_is_when_enet_sends() {
    const auto due = enet_peers::transport_due(client_);
    ASSERT_TRUE(due.has_value());
    ASSERT_GE(*due, 2ms) << "too soon to look just before it";
    const enet_uint32 due_at = enet_time_get() + static_cast<enet_uint32>(due->count());
    std::optional<bool> early;
    for (int attempt = 0; attempt < 20 && !early; ++attempt) early = client_sends_at(due_at - 1, due_at);
    ASSERT_TRUE(early.has_value()) << "never looked before the due time";
    EXPECT_FALSE(*early) << "ENet sent before transport_due said";
    EXPECT_LE(enet_peers::transport_due(client_).value_or(1h), 1ms) << "the answer moves with ENet's clock";
    EXPECT_EQ(client_sends_at(due_at, due_at + 1000), true) << "ENet sent nothing when transport_due said";
  }

  ENetHost* service_ = nullptr;
  ENetHost* client_ = nullptr;
  ENetPeer* to_service_ = nullptr;  // on the client side
  ENetPeer* to_client_ = nullptr;   // on the service side
};

TEST_F(EnetPeersTest, AConnectRequestIsReadAsThePeerItBecomesKnowsIt) {
  ASSERT_TRUE(seen_request.has_value());
  EXPECT_EQ(*seen_request, enet_peers::request_of(to_client_));
  EXPECT_EQ(seen_request->address, enet_peers::address_of(to_client_));
  EXPECT_FALSE(enet_peers::in_handshake(to_client_)) << "connected";
  EXPECT_EQ(enet_peers::slot_count(service_), 4u);
  EXPECT_EQ(enet_peers::peer_at(service_, enet_peers::slot_of(service_, to_client_)), to_client_);
  EXPECT_GT(enet_peers::round_trip(to_client_), 0ms);
}

TEST_F(EnetPeersTest, AnIdleConnectedPeerIsDueItsPing) {
  const auto due = enet_peers::transport_due(client_);
  ASSERT_TRUE(due.has_value());
  EXPECT_LE(*due, std::chrono::milliseconds(ENET_PEER_PING_INTERVAL));
  expect_due_is_when_enet_sends();
}

TEST_F(EnetPeersTest, AReliableCommandIsDueAtOnceThenAtItsResend) {
  ENetPacket* packet = enet_packet_create("x", 1, ENET_PACKET_FLAG_RELIABLE);
  ASSERT_EQ(enet_peer_send(to_service_, 0, packet), 0);
  EXPECT_EQ(enet_peers::transport_due(client_), 0ms) << "queued: the next call sends it";
  enet_host_flush(client_);
  // Sent, and no acknowledgement comes (the service side is not serviced): due at its resend,
  // which is no ping (ENet pings only with nothing waiting for an acknowledgement).
  expect_due_is_when_enet_sends();
}

TEST_F(EnetPeersTest, OneServiceCallLeavesInputUnreadPastItsDatagrams) {
  const auto send_datagrams = [&](int count) {  // one a flush
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(enet_peer_send(to_service_, 1, enet_packet_create("x", 1, 0)), 0);
      enet_host_flush(client_);
    }
    std::this_thread::sleep_for(50ms);  // on loopback they are all in the socket by then
  };
  struct Call {
    std::uint32_t read = 0;
    bool left_unread = false;
  };
  const auto service_call = [&] {
    const auto before = service_->totalReceivedPackets;
    ENetEvent event;
    int result = enet_host_service(service_, &event, 0);
    Call call{static_cast<std::uint32_t>(service_->totalReceivedPackets - before), false};
    call.left_unread = enet_peers::input_left_unread(result, event, call.read);
    for (; result > 0; result = enet_host_check_events(service_, &event))
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    return call;
  };
  send_datagrams(255);
  const Call all = service_call();
  EXPECT_EQ(all.read, 255u);
  EXPECT_FALSE(all.left_unread);
  send_datagrams(300);
  const Call first = service_call();
  const Call rest = service_call();
  EXPECT_EQ(first.read, 256u);
  EXPECT_TRUE(first.left_unread);
  EXPECT_EQ(rest.read, 300u - 256u);
  EXPECT_FALSE(rest.left_unread);
}

TEST_F(EnetPeersTest, OneServiceCallStopsReadingAtAConnection) {
  ENetHost* newcomer = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(newcomer, nullptr);
  newcomer->checksum = enet_crc32;
  ENetAddress to = service_->address;
  enet_address_set_host_ip(&to, "127.0.0.1");
  ASSERT_NE(enet_host_connect(newcomer, &to, 2, 0), nullptr);
  enet_host_flush(newcomer);
  std::this_thread::sleep_for(20ms);
  ENetEvent event;
  EXPECT_EQ(enet_host_service(service_, &event, 0), 0) << "answered: no event yet";
  std::size_t half_open = 0;
  for (std::size_t slot = 0; slot < enet_peers::slot_count(service_); ++slot)
    half_open += enet_peers::in_handshake(enet_peers::peer_at(service_, slot)) ? 1 : 0;
  EXPECT_EQ(half_open, 1u);
  std::this_thread::sleep_for(20ms);
  EXPECT_GT(enet_host_service(newcomer, &event, 0), 0);
  EXPECT_EQ(event.type, ENET_EVENT_TYPE_CONNECT);
  enet_host_flush(newcomer);  // its acknowledgement of the answer: the service side's connection
  // Behind it, datagrams from the peer already connected.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(enet_peer_send(to_service_, 1, enet_packet_create("x", 1, 0)), 0);
    enet_host_flush(client_);
  }
  std::this_thread::sleep_for(50ms);
  const auto before = service_->totalReceivedPackets;
  const int result = enet_host_service(service_, &event, 0);
  ASSERT_GT(result, 0);
  EXPECT_EQ(event.type, ENET_EVENT_TYPE_CONNECT);
  EXPECT_LT(service_->totalReceivedPackets - before, 11u) << "read on past the connection";
  EXPECT_TRUE(enet_peers::input_left_unread(result, event, service_->totalReceivedPackets - before));
  enet_host_destroy(newcomer);
}

}  // namespace
}  // namespace bb::test

#include "platform/ads/ad_client.hpp"

#include <algorithm>
#include <atomic>

#include "platform/ads/ad_server.hpp"

namespace bb {
namespace {
std::atomic<std::uint64_t> clients_made{0};
}

AdClient::AdClient(HouseAdOptions options)
    : server_(std::make_shared<detail::AdServer>(std::move(options))), id_(++clients_made) {
  // From here on ad_client() can hand this client out, so server_ has to exist already.
  provision_.emplace(*this);
}

AdClient::AdClient(Idle) : server_(std::make_shared<detail::AdServer>(HouseAdOptions{})), id_(++clients_made) {}

AdClient::~AdClient() = default;

void AdClient::initialize(std::function<void()> on_complete) {
  // The closure sits in the server's own queue, so it takes a plain pointer; a shared_ptr here
  // would make the server own itself while queued.
  server_->deliver(server_->options.init_latency, [server = server_.get(), done = std::move(on_complete)] {
    server->initialized = true;
    if (done) done();
  });
}

bool AdClient::initialized() const { return server_->initialized; }

std::shared_ptr<BannerView> AdClient::create_banner(std::string unit_id, AdSize size, AdPosition position) {
  auto banner = std::make_shared<BannerView>(server_, std::move(unit_id), size, position);
  server_->banners.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> AdClient::create_interstitial(std::string unit_id) {
  return std::make_shared<InterstitialAd>(server_, std::move(unit_id));
}

void AdClient::load_app_open(std::string unit_id, ScreenOrientation orientation, const AdRequest& /*request*/,
                             AppOpenLoaded done) {
  // Drawn at the request, not at delivery, so a later change of fill_rate leaves loads under way
  // as they are.
  const bool fills = server_->fills();
  server_->deliver(server_->options.load_latency,
                   [weak = std::weak_ptr<detail::AdServer>(server_), unit = std::move(unit_id), orientation, fills,
                    message = server_->options.no_fill_message, done = std::move(done)] {
                     if (!done) return;
                     if (fills)
                       done(std::make_shared<AppOpenAd>(weak, unit, orientation), std::nullopt);
                     else
                       done(nullptr, AdError{message});
                   });
}

void AdClient::update(double now) {
  auto& s = *server_;
  s.now = now;
  // Closing comes before the cut-off below is taken, so on_dismissed runs in this same update.
  if (s.on_screen && now - s.on_screen_since + 1e-6 >= static_cast<double>(s.options.full_screen_seconds))
    close_full_screen();
  // Only what was queued before this point runs now; what the callbacks queue waits.
  const std::uint64_t end = s.next_order;
  constexpr double tolerance = 1e-6;  // latencies are floats; the clock is a double
  // Due entries leave the queue before any of them runs, since a callback may append to pending
  // and invalidate iterators into it.
  std::vector<detail::AdServer::Pending> due;
  std::erase_if(s.pending, [&](detail::AdServer::Pending& p) {
    if (p.order >= end || p.due > now + tolerance) return false;
    due.push_back(std::move(p));
    return true;
  });
  // Earlier due time first, then order of queueing: (1.5, 7), (1.5, 4) and (1.0, 9) run as 9, 4,
  // 7.
  std::sort(due.begin(), due.end(),
            [](const auto& a, const auto& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
  for (auto& p : due) p.run();
}

bool AdClient::close_full_screen() {
  auto& s = *server_;
  if (!s.on_screen) return false;
  auto ad = std::move(s.on_screen);
  s.on_screen.reset();
  // The closure keeps the ad alive until its handler has run, though the screen slot is already
  // free for another.
  s.deliver(0.0f, [ad] {
    if (ad->on_dismissed) ad->on_dismissed();
  });
  return true;
}

std::vector<std::shared_ptr<const BannerView>> AdClient::visible_banners() const {
  std::vector<std::shared_ptr<const BannerView>> out;
  for (const auto& b : server_->banners)
    if (b->loaded()) out.push_back(b);
  return out;
}

std::vector<std::shared_ptr<BannerView>> AdClient::live_banners() const { return server_->banners; }

const FullScreenAd* AdClient::full_screen() const { return server_->on_screen.get(); }

float AdClient::full_screen_time_left() const {
  const auto& s = *server_;
  if (!s.on_screen) return 0.0f;
  return std::max(0.0f, s.options.full_screen_seconds - static_cast<float>(s.now - s.on_screen_since));
}

HouseAdOptions& AdClient::options() { return server_->options; }

AdClient& ad_client() {
  if (Registry* r = registry_or_null())
    if (AdClient* c = r->find<AdClient>()) return *c;
  // Where nothing is advertised (the idle client serves no one; one per thread, as nothing of
  // it is shared).
  thread_local AdClient idle{AdClient::Idle{}};
  return idle;
}

}  // namespace bb

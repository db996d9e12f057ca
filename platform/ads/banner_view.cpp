/*
 * Turns a load request into a delayed outcome queued on the ad server; destroy() sets a flag that
 * makes outcomes still waiting do nothing.
 */
#include "platform/ads/banner_view.hpp"

#include <algorithm>

#include "platform/ads/ad_server.hpp"

namespace bb {

BannerView::BannerView(std::weak_ptr<detail::AdServer> server, std::string unit_id, AdSize size, AdPosition position)
    : server_(std::move(server)), unit_id_(std::move(unit_id)), size_(size), position_(position) {}

void BannerView::load(const AdRequest& /*request*/) {
  auto server = server_.lock();
  if (!server || destroyed_) return;
  const bool fills = server->fills();
  // The captured shared_ptr keeps the banner alive until the outcome arrives, even if its other
  // owners let go.
  server->deliver(server->options.load_latency,
                  [self = shared_from_this(), fills, message = server->options.no_fill_message] {
                    if (self->destroyed_) return;
                    if (fills) {
                      self->loaded_ = true;
                      if (self->on_loaded) self->on_loaded();
                    } else if (self->on_failed_to_load) {
                      self->on_failed_to_load(AdError{message});
                    }
                  });
}

void BannerView::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Erasing the entry may leave no other owner, so no member may be used after this line.
  if (auto server = server_.lock()) std::erase(server->banners, shared_from_this());
}

}  // namespace bb

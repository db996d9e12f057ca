/*
 * Presents full-screen ads and loads interstitials, all through the shared server. A load sets
 * ready_ later; show uses it up and puts the ad in the server's single on_screen slot, which
 * AdClient empties on closing. Outcomes are queued with deliver, and handlers are looked up only
 * when the closure runs, so they may be set after the call.
 */
#include "platform/ads/full_screen_ad.hpp"

#include "platform/ads/ad_server.hpp"
#include "platform/ads/interstitial_ad.hpp"

namespace bb {

FullScreenAd::FullScreenAd(std::weak_ptr<detail::AdServer> server, Format format, std::string unit_id)
    : server_(std::move(server)), format_(format), unit_id_(std::move(unit_id)) {}

void FullScreenAd::fail_to_present(detail::AdServer& server, std::string message) {
  // Holding self keeps the ad alive until the report runs, even if the caller has let go.
  server.deliver(0.0f, [self = shared_from_this(), message = std::move(message)] {
    if (self->on_failed_to_present) self->on_failed_to_present(AdError{message});
  });
}

void FullScreenAd::show() {
  auto server = server_.lock();
  if (!server) return;
  if (destroyed_ || !ready_) return fail_to_present(*server, "The ad is not ready.");
  // Refused before ready_ is cleared, so the ad can still be shown once the screen is free.
  if (server->on_screen) return fail_to_present(*server, "Another ad is on screen.");
  ready_ = false;  // an ad is shown at most once, whether or not showing works
  if (server->options.fail_presentation) return fail_to_present(*server, server->options.present_failure_message);
  server->on_screen = shared_from_this();
  server->on_screen_since = server->now;
  server->deliver(0.0f, [self = shared_from_this(),
                         paid = AdRevenue{server->options.paid_value, server->options.currency_code}] {
    if (self->on_presented) self->on_presented();
    if (self->on_impression) self->on_impression();
    if (self->on_paid) self->on_paid(paid);
  });
}

void FullScreenAd::destroy() {
  destroyed_ = true;
  ready_ = false;
}

void InterstitialAd::load(const AdRequest& /*request*/) {
  auto server = server_.lock();
  if (!server || destroyed_) return;
  const bool fills = server->fills();
  server->deliver(server->options.load_latency, [self = std::static_pointer_cast<InterstitialAd>(shared_from_this()),
                                                 fills, message = server->options.no_fill_message] {
    // destroy() may have been called during the latency; without this check the ad would become
    // ready again.
    if (self->destroyed_) return;
    if (fills) {
      self->ready_ = true;
      if (self->on_loaded) self->on_loaded();
    } else if (self->on_failed_to_load) {
      self->on_failed_to_load(AdError{message});
    }
  });
}

}  // namespace bb

/*
 * Each identifier goes through one helper that reads the settings store anew on every call and
 * falls back to the caller's text. Nothing is cached here, so a changed setting reaches the next
 * caller.
 */
#include "ads/ad_units.hpp"

#include <string_view>

#include "design/settings_keys.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots::ad_units {
namespace {
std::string setting(std::string_view key, std::string_view fallback) {
  std::string id = bb::settings().get_string(key);
  return id.empty() ? std::string(fallback) : id;
}
}  // namespace

std::string banner() { return setting(settings_keys::ad_unit_banner, "boxbots-banner"); }
std::string interstitial() { return setting(settings_keys::ad_unit_interstitial, "boxbots-interstitial"); }
std::string app_open() { return setting(settings_keys::ad_unit_app_open, "boxbots-app-open"); }

}  // namespace boxbots::ad_units

#pragma once
// The advertising client: banners, interstitials and app-open ads, served on desktop by a local
// stand-in that shows the game's own house ads. See ad_client.hpp.

#include "platform/ads/ad_client.hpp"
#include "platform/ads/ad_types.hpp"
#include "platform/ads/app_open_ad.hpp"
#include "platform/ads/banner_view.hpp"
#include "platform/ads/house_ad_options.hpp"
#include "platform/ads/interstitial_ad.hpp"

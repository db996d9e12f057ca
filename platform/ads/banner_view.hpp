#pragma once
// A banner: a strip of the given size at the top or bottom of the screen, shown once it has
// loaded, until destroyed. Made by AdClient::create_banner; the client keeps it on screen even
// when the caller lets go of it, until destroy() is called.

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/ad_types.hpp"

namespace bb {

namespace detail {
struct AdServer;
}

class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  BannerView(std::weak_ptr<detail::AdServer> server, std::string unit_id, AdSize size, AdPosition position);

  const std::string& unit_id() const { return unit_id_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }

  // Requests an ad; the outcome arrives later through on_loaded or on_failed_to_load.
  void load(const AdRequest& request);
  // Takes the banner off the screen for good; later loads do nothing.
  void destroy();

  bool loaded() const { return loaded_; }  // an ad is in it (and on screen unless destroyed)
  bool destroyed() const { return destroyed_; }

  std::function<void()> on_loaded;
  std::function<void(const AdError&)> on_failed_to_load;

 private:
  std::weak_ptr<detail::AdServer> server_;
  std::string unit_id_;
  AdSize size_;
  AdPosition position_;
  bool loaded_ = false;
  bool destroyed_ = false;
};

}  // namespace bb

#pragma once
// Internal: how a view learns its identity before the awake() of its object's components. The
// client sets the identity of the root it is about to instantiate; the first view on a root object
// that asks while it is set takes it.

#include <cstdint>

#include "platform/core/value.hpp"

namespace bb {
class NetworkView;
}

namespace bb::net_detail {

struct PendingView {
  std::int32_t view_id = 0;
  std::int32_t owner_actor = 0;
  bool mine = false;
  ValueList data;
  double created_at = 0.0;
  const NetworkView* claimed_by = nullptr;
};

// Thread-local; null outside the client's instantiate.
void set_pending_view(PendingView* pending);
PendingView* pending_view();

}  // namespace bb::net_detail

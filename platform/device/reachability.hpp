#pragma once
// Whether the internet can be reached, as far as the device can tell without sending anything:
// a network interface other than loopback is up with an address. It says nothing about whether a
// particular server answers.

#include <optional>

namespace bb {

enum class Reachability {
  not_reachable,
  carrier_data,   // a phone's mobile data
  local_network,  // wired or wireless local network
};

Reachability internet_reachability();

// Makes internet_reachability() report `value` on the calling thread; nullopt goes back to the
// real check.
void override_internet_reachability(std::optional<Reachability> value);

}  // namespace bb

/*
 * Answers with the calling thread's override when one is set, and otherwise scans the system's
 * network interfaces for one that is up, running, not loopback and has a usable address. The scan
 * itself tells only local_network from not_reachable; carrier_data can come only from an override.
 */
#include "platform/device/reachability.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace bb {
namespace {
thread_local std::optional<Reachability> reachability_override;

bool usable_address(const sockaddr* addr) {
  // getifaddrs() lists interfaces without an address too, with a null pointer here.
  if (!addr) return false;
  if (addr->sa_family == AF_INET) return true;
  if (addr->sa_family == AF_INET6) {
    // A link-local address alone does not lead past the local link.
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return !IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr);
  }
  return false;
}
}  // namespace

Reachability internet_reachability() {
  if (reachability_override) return *reachability_override;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return Reachability::not_reachable;
  bool found = false;
  // The loop stops through its condition rather than a return, so the list is still freed after a
  // match.
  for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
    const unsigned flags = i->ifa_flags;
    found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && usable_address(i->ifa_addr);
  }
  freeifaddrs(list);
  return found ? Reachability::local_network : Reachability::not_reachable;
}

void override_internet_reachability(std::optional<Reachability> value) { reachability_override = value; }

}  // namespace bb

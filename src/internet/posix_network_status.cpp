/*
 * Decides whether the machine has a usable LAN link by walking the getifaddrs() list. IsConnected
 * fetches and frees the list, HasConnectedInterface filters entries by their interface flags, and
 * RoutableAddress judges the address of each entry that passes.
 */
#include "internet/posix_network_status.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vantrel {
namespace {

bool RoutableAddress(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    const uint32_t host = ntohl(v4->sin_addr.s_addr);
    return host != 0 && (host >> 16) != 0xA9FE;  // not 0.0.0.0, not 169.254/16
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && !IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) &&
           !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
  }
  // Entries of any other address family never count.
  return false;
}

}  // namespace

bool HasConnectedInterface(const ifaddrs* interfaces) {
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    if (RoutableAddress(entry->ifa_addr)) return true;
  }
  return false;
}

bool PosixNetworkStatus::IsConnected() {
  ifaddrs* interfaces = nullptr;
  // A failed getifaddrs() counts as not connected.
  if (getifaddrs(&interfaces) != 0) return false;
  const bool connected = HasConnectedInterface(interfaces);
  freeifaddrs(interfaces);
  return connected;
}

}  // namespace vantrel

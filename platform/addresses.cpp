// Address texts and the listener's bind addresses: the same on every system, given the system's
// own address structures and interface list.
#include <algorithm>
#include <cstdint>

#include "platform/network.h"
#include "platform/socket.h"

namespace marvolin {

int setPort(sockaddr_storage& addr, int port) {
  auto net = htons(static_cast<std::uint16_t>(port));
  if (addr.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&addr)->sin_port = net;
    return sizeof(sockaddr_in);
  }
  reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port = net;
  return sizeof(sockaddr_in6);
}

std::string addressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

std::vector<std::string> everyInterfaceBindAddresses() {
  std::vector<std::string> out;
  for (const std::string& address : interfaceAddresses()) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) != 1 || (ntohl(v4.s_addr) >> 24) == 127) continue;
    // One address may sit on several interfaces; it can be bound only once.
    if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
  }
  return out;
}

}  // namespace marvolin

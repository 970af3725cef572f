#include "platform/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace marvolin {

namespace {

std::string addressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = sa->sa_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
  return inet_ntop(sa->sa_family, raw, text, sizeof text) ? text : "";
}

}  // namespace

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::vector<std::string> interfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6))
      continue;
    if (std::string text = addressText(it->ifa_addr); !text.empty()) out.push_back(std::move(text));
  }
  ::freeifaddrs(list);
  return out;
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

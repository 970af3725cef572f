#include "platform/network.h"

#include <ifaddrs.h>
#include <unistd.h>

#include <climits>

#include "platform/socket.h"

namespace marvolin {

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

}  // namespace marvolin

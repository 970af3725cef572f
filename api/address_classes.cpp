#include "api/address_classes.h"

#include <string>

#include "platform/socket.h"

namespace marvolin {

std::optional<std::uint32_t> ipv4Of(std::string_view text) {
  std::string ip(text);
  in_addr v4{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) return ntohl(v4.s_addr);
  in6_addr v6{};
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6)) {
    const unsigned char* b = v6.s6_addr + 12;
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  }
  return std::nullopt;
}

bool privateIPv4(std::uint32_t a) { return (a >> 24) == 10 || (a >> 20) == 0xac1 || (a >> 16) == 0xc0a8; }

bool loopbackOrPrivate(std::string_view ip) {
  if (auto v4 = ipv4Of(ip)) return (*v4 >> 24) == 127 || privateIPv4(*v4);
  std::string text(ip);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  return IN6_IS_ADDR_LOOPBACK(&v6) || (v6.s6_addr[0] & 0xfe) == 0xfc;
}

std::vector<std::string> privateIPv4Of(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  for (const std::string& address : addresses) {
    auto v4 = ipv4Of(address);
    if (!v4 || !privateIPv4(*v4)) continue;
    out.push_back(std::to_string(*v4 >> 24) + "." + std::to_string((*v4 >> 16) & 0xff) + "." +
                  std::to_string((*v4 >> 8) & 0xff) + "." + std::to_string(*v4 & 0xff));
  }
  return out;
}

}  // namespace marvolin

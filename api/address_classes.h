// What kind of network address a peer has: the tests behind the list of the computer's private
// addresses and behind the decision whether a proxy in front of the service may be believed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// The IPv4 address in `text`, dotted or in its IPv6-mapped form ("::ffff:192.168.1.20").
std::optional<std::uint32_t> ipv4Of(std::string_view text);
// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool privateIPv4(std::uint32_t address);
// A loopback (127.0.0.0/8, ::1) or private (the IPv4 ranges above, fc00::/7) address: a peer
// inside the machine or its own network, such as a hosting proxy in front of the service.
bool loopbackOrPrivate(std::string_view ip);
// The private IPv4 addresses among `addresses`, in dotted form and in their order.
std::vector<std::string> privateIPv4Of(const std::vector<std::string>& addresses);

}  // namespace marvolin

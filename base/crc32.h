// CRC-32 (the polynomial of zip and Ethernet), for telling a whole record from a torn or damaged
// one; not a guard against anyone who means harm.
#pragma once

#include <cstdint>
#include <string_view>

namespace marvolin {

std::uint32_t crc32(std::string_view data);

}  // namespace marvolin

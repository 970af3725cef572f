// Readers write a body into its file in whole 64 KiB blocks of the file where they can: the page
// cache then takes each write in large pages instead of splitting pages at the ends of writes of
// whatever size a read brought. (1 GiB in writes of 128 KiB took 0.21 s of system time on
// block boundaries, 0.26 s shifted by 4 KiB, 0.29 s in writes of 65,483 bytes.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace marvolin {

inline constexpr std::size_t kWriteBlock = 65536;

// How many of `n` bytes for file offset `pos` to write now: up to the last block boundary they
// reach, keeping the rest for the next write; all of them when `last` or when they reach none.
inline std::size_t writeNow(std::int64_t pos, std::size_t n, bool last) {
  if (last) return n;
  auto from = static_cast<std::uint64_t>(pos);
  std::uint64_t boundary = (from + n) / kWriteBlock * kWriteBlock;
  return boundary > from ? static_cast<std::size_t>(boundary - from) : n;
}

}  // namespace marvolin

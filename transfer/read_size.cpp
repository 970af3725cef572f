/*
 * Sizes a transfer's reads and its ring by plain arithmetic, without any state.
 */
#include "transfer/read_size.h"

#include <algorithm>

#include "transfer/write_block.h"

namespace marvolin {

std::size_t readSize(std::int64_t window, std::size_t running, std::int64_t largest, std::int64_t budget) {
  std::int64_t share = budget / static_cast<std::int64_t>(running + 1);
  std::int64_t most = std::clamp<std::int64_t>(share, kSmallestRead, largest);
  std::int64_t size = window > 0 ? window / 4 : most;
  // With a share of 8192 below `largest`, a window of 65536 asks for 16384 but gets 8192.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(size, kSmallestRead, most));
}

std::size_t ringSize(std::size_t read, bool windowed) {
  return windowed ? 3 * read : std::max(4 * read, 2 * kWriteBlock);
}

}  // namespace marvolin

// How much libcurl reads from one transfer's socket at a time. It is also the transfer's unit of
// memory: the transfer's ring (three or four reads, see ringSize) and what libcurl keeps during a
// pause make four or more of it per transfer (libcurl receives into one buffer for all), which at
// 64 transfers with full-sized reads would take more memory than everything else together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marvolin {

inline constexpr std::int64_t kSmallestRead = 1024;  // libcurl's smallest read buffer

// The read size of a transfer that starts beside `running` others: a share of `budget`, the
// reads of all of them together, at most `largest`. A request with a receive window of its own
// (`window` above 0) reads a quarter of it, so that a stream paced by the speed limit takes its
// bytes from the socket in small, even steps.
std::size_t readSize(std::int64_t window, std::size_t running, std::int64_t largest, std::int64_t budget);

// The ring a transfer with reads of `read` bytes receives into. It has room for at least the three
// reads that a resumed transfer may hand over at once. Under a receive window (`windowed`) it holds
// no more, so that what the request holds stays near its window; otherwise it holds the reader's
// blocks that are being written and the reads that arrive meanwhile.
std::size_t ringSize(std::size_t read, bool windowed);

}  // namespace marvolin

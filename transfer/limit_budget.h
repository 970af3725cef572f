// What a speed limit lets a download keep on the way: how many streams it can feed and how many
// received bytes one request may hold unread. Without such bounds the streams' socket buffers fill
// at the link's full speed while the limiter only paces what is read from them.
#pragma once

#include <cstdint>

namespace marvolin {

// The stream count a limit of `rate` bytes per second can feed, each stream getting at least
// 64 KiB/s of it; 64 without a limit (`rate` below 1).
int streamsFed(std::int64_t rate);

// The receive window of one request under a limit of `rate` shared by `streams` streams: an eighth
// of a second of its share (at least 8 KiB; the system doubles it), enough to keep the share flowing
// over a link with a round trip of that length; 0 without a limit.
std::int64_t receiveWindow(std::int64_t rate, int streams);

}  // namespace marvolin

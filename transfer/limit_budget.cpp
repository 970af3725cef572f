#include "transfer/limit_budget.h"

#include <algorithm>

namespace marvolin {

namespace {
constexpr std::int64_t kLeastShare = 65536;  // bytes per second below which a stream is not worth opening
constexpr int kMostStreams = 64;
constexpr std::int64_t kWindowsPerSecond = 8;
constexpr std::int64_t kSmallestWindow = 8192;
}  // namespace

int streamsFed(std::int64_t rate) {
  if (rate < 1) return kMostStreams;
  return static_cast<int>(std::clamp<std::int64_t>(rate / kLeastShare, 1, kMostStreams));
}

std::int64_t receiveWindow(std::int64_t rate, int streams) {
  if (rate < 1) return 0;
  std::int64_t share = rate / std::max(1, streams);
  return std::max(kSmallestWindow, share / kWindowsPerSecond);
}

}  // namespace marvolin

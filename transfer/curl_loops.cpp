#include "transfer/curl_loops.h"

#include <algorithm>

namespace marvolin {

namespace {

// Beyond four loops a download gains nothing here: four threads decrypt faster than the disk and the
// readers take the bytes, and every loop holds a connection cache and a thread of its own.
constexpr std::size_t kMostLoops = 4;

}  // namespace

std::size_t loopCount(bool http3, unsigned cores) {
  if (http3) return 1;
  return std::clamp<std::size_t>(cores, 1, kMostLoops);
}

CurlLoops::CurlLoops(const LoopSettings& settings, std::size_t count) {
  count = std::max<std::size_t>(count, 1);
  LoopSettings each = settings;
  each.maxConnections = std::max<long>(1, (settings.maxConnections + static_cast<long>(count) - 1) /
                                              static_cast<long>(count));
  for (std::size_t i = 0; i < count; ++i) loops_.push_back(std::make_unique<CurlLoop>(each, census_));
}

CurlLoop& CurlLoops::pick(const std::string& host) {
  std::size_t first = turn_++ % loops_.size();
  std::vector<CurlLoop*> order;
  for (std::size_t i = 0; i < loops_.size(); ++i) order.push_back(loops_[(first + i) % loops_.size()].get());
  std::stable_sort(order.begin(), order.end(), [](CurlLoop* a, CurlLoop* b) { return a->load() < b->load(); });
  for (CurlLoop* l : order)
    if (l->claimIdle(host)) return *l;
  return *order.front();
}

}  // namespace marvolin

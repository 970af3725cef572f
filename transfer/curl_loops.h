// The transfer threads of one client. Decrypting TLS and moving bodies into the readers' rings is
// most of the work of a fast download, more than one thread does for many streams: the client's
// transfers are spread over a few loops, each a multi handle on a thread of its own. What holds for
// the client as a whole stays whole: the read budget is shared through one census, the per-host
// limit is the client's host gate, and the connection caches together are as large as one was.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "transfer/curl_loop.h"

namespace marvolin {

// How many loops a client of `http3` runs on a machine of `cores` (0 when unknown). QUIC streams
// to one host share a connection of one multi handle, so HTTP/3 keeps one loop.
std::size_t loopCount(bool http3, unsigned cores);

class CurlLoops {
 public:
  // `settings.maxConnections` is the cache of all loops together.
  CurlLoops(const LoopSettings& settings, std::size_t count);

  // The loop for a new transfer to `host`: the one with the fewest transfers among those that
  // hold an idle connection to it, or else among all; among equals, the next in turn. Each loop
  // has a cache of its own, and a connection to the host left in one loop serves that loop only.
  CurlLoop& pick(const std::string& host);
  std::size_t size() const { return loops_.size(); }

 private:
  LoopCensus census_;  // before the loops, which count in it until they end
  std::vector<std::unique_ptr<CurlLoop>> loops_;
  std::atomic<std::size_t> turn_ = 0;
};

}  // namespace marvolin

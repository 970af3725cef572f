// The SHA-256 of a download computed while it arrives: a thread of its own hashes the part of the
// work file that is finished without a gap from its first byte (ranges complete out of order),
// reading it back from the page cache, so that finishing reads again only what was not hashed
// yet. A single stream grows the file from its start, and a ranged download that runs with one
// takes the file from the front (see Order), so the digest is ready about with the last byte.
// It lives for one download attempt: a new attempt (a resume, a
// start from zero, a retry as one stream) hashes again from the first byte, so bytes hashed are
// never trusted beyond the attempt that wrote them. The streams never wait for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "model/records.h"
#include "transfer/digest.h"

namespace marvolin {

// How far the work file is finished without a gap from its first byte: `done` for one stream
// (which grows the file from its start), else the run of complete Parts from offset 0 and the
// finished start of the first incomplete one.
std::int64_t finishedPrefix(std::vector<Part> parts, bool ranged, std::int64_t done);

class PrefixHash {
 public:
  // Starts hashing `path` as it is finished; `finished` tells how far that is (finishedPrefix of
  // the job's records, read under the engine lock), asked again whenever the hash caught up.
  PrefixHash(std::function<std::int64_t()> finished, const std::string& path);
  ~PrefixHash();
  PrefixHash(const PrefixHash&) = delete;
  PrefixHash& operator=(const PrefixHash&) = delete;

  // The digest of the whole file of `size` bytes once the hash reached its end; nothing when it
  // cannot give one (a read failed, the file is not what was hashed, the context ended), and the
  // caller hashes the file itself.
  std::optional<Digest> digestOf(const Context& ctx, std::int64_t size);

 private:
  void run(const std::string& path);

  std::function<std::int64_t()> finished_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
  std::int64_t want_ = -1;      // the size digestOf waits for; -1 while the download runs
  std::optional<Digest> done_;  // set once the hash reached want_
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace marvolin

// The work file as the streams of one segmented download share it: positioned writes at their own
// offsets, one write at a time. The file system takes the file's write lock for every write
// anyway; streams that queue for it inside the kernel spin on it and burn processor time, while
// here they sleep. (1 GiB on loopback at 16 streams: about a third less CPU, wall time within the
// noise of the measurement.)
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "platform/file.h"

namespace marvolin {

class SharedWorkFile {
 public:
  explicit SharedWorkFile(OutputFile& file) : file_(file) {}

  Result<> writeAt(std::int64_t offset, std::string_view data) {
    std::lock_guard lk(mu_);
    return file_.writeAt(offset, data);
  }
  // Written stretches go to disk while the rest arrives, instead of all at the final flush.
  void startWriteback(std::int64_t offset, std::int64_t len) { file_.startWriteback(offset, len); }

 private:
  OutputFile& file_;
  std::mutex mu_;
};

}  // namespace marvolin

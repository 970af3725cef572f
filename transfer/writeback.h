// Starts the kernel's write-back of what a stream has written once every few MiB, so that the
// flush before a finished file is placed has little left to wait for.
#pragma once

#include <cstdint>

namespace marvolin {

inline constexpr std::int64_t kWritebackEvery = 8 * 1048576;

class Writeback {
 public:
  explicit Writeback(std::int64_t from) : handed_(from) {}

  // The stream has written everything before `pos`; `last` hands over the rest at once.
  template <class File>
  void wrote(File& file, std::int64_t pos, bool last = false) {
    if (pos - handed_ < kWritebackEvery && !(last && pos > handed_)) return;
    file.startWriteback(handed_, pos - handed_);
    handed_ = pos;
  }

 private:
  std::int64_t handed_;  // bytes before this were handed to write-back
};

}  // namespace marvolin

// Flushes a download's work file to stable storage once a second while the download writes it.
// Starting write-back as the file arrives is not enough: the flush that finishing waits for after
// the last byte still took up to 0.7 s for 1 GiB written at 300 MB/s with write-back started all
// along (a disk that keeps what it was given in a cache of its own writes it out at a flush).
// Flushed as it goes, that last flush found a second's worth left: 0.16 to 0.19 s at 120 ms (a
// paced writer alone, under 0.1 s). The flush of the periodic save, which holds the engine lock,
// shortens the same way.
#pragma once

#include <memory>
#include <thread>

#include "base/context.h"
#include "platform/file.h"

namespace marvolin {

class PeriodicFlush {
 public:
  PeriodicFlush(std::shared_ptr<OutputFile> file, Clock::duration every);
  ~PeriodicFlush();  // stops at once, waiting only for a flush under way
  PeriodicFlush(const PeriodicFlush&) = delete;
  PeriodicFlush& operator=(const PeriodicFlush&) = delete;

 private:
  std::shared_ptr<OutputFile> file_;
  Context running_;  // stopped by the destructor
  std::thread thread_;
};

}  // namespace marvolin

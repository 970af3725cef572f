#include "transfer/periodic_flush.h"

namespace marvolin {

PeriodicFlush::PeriodicFlush(std::shared_ptr<OutputFile> file, Clock::duration every)
    : file_(std::move(file)) {
  thread_ = std::thread([this, every] {
    // A failure here is met again by the flush that finishing does, which reports it.
    while (running_.sleepFor(every)) (void)file_->flush();
  });
}

PeriodicFlush::~PeriodicFlush() {
  running_.stop();
  thread_.join();
}

}  // namespace marvolin

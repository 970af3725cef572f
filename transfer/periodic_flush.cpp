#include "transfer/periodic_flush.h"

namespace marvolin {

PeriodicFlush::PeriodicFlush(std::shared_ptr<OutputFile> file, Clock::duration every)
    : file_(std::move(file)) {
  thread_ = std::thread([this, every] {
    std::unique_lock lk(mu_);
    while (!cv_.wait_for(lk, every, [this] { return stop_; })) {
      lk.unlock();
      // A failure here is met again by the flush that finishing does, which reports it.
      (void)file_->flush();
      lk.lock();
    }
  });
}

PeriodicFlush::~PeriodicFlush() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

}  // namespace marvolin

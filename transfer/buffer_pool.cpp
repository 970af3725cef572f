#include "transfer/buffer_pool.h"

namespace marvolin {

BufferPool::Lease::~Lease() {
  if (!buf_) return;
  std::lock_guard lk(pool_->mu_);
  pool_->free_.push_back(std::move(buf_));
}

BufferPool::Lease BufferPool::take() {
  {
    std::lock_guard lk(mu_);
    if (!free_.empty()) {
      auto buf = std::move(free_.back());
      free_.pop_back();
      return Lease(this, std::move(buf));
    }
  }
  // for_overwrite: the buffer is filled by a read before anything looks at it.
  return Lease(this, std::make_unique_for_overwrite<char[]>(kBufferSize));
}

BufferPool& bufferPool() {
  static BufferPool pool;
  return pool;
}

}  // namespace marvolin

#include "base/sync.h"

namespace marvolin {

void WaitGroup::add(int n) {
  std::lock_guard lk(mu_);
  count_ += n;
}

void WaitGroup::done() {
  std::lock_guard lk(mu_);
  if (--count_ <= 0) cv_.notify_all();
}

void WaitGroup::wait() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return count_ <= 0; });
}

bool Semaphore::acquire(const Context& ctx) {
  // Registered before mu_ is taken: on a context that has stopped already it runs at once.
  auto id = ctx.onStop([this] {
    std::lock_guard lk(mu_);
    cv_.notify_all();
  });
  bool ok = false;
  {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return free_ > 0 || ctx.stopped(); });
    ok = !ctx.stopped();
    if (ok) --free_;
  }
  ctx.removeOnStop(id);
  return ok;
}

bool Semaphore::tryAcquire() {
  std::lock_guard lk(mu_);
  if (free_ == 0) return false;
  --free_;
  return true;
}

void Semaphore::release() {
  std::lock_guard lk(mu_);
  ++free_;
  cv_.notify_one();
}

int Semaphore::available() {
  std::lock_guard lk(mu_);
  return free_;
}

bool Mailbox::offer() {
  std::lock_guard lk(mu_);
  if (full_) return false;
  full_ = true;
  cv_.notify_all();
  return true;
}

void Mailbox::post() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !full_; });
  full_ = true;
  cv_.notify_all();
}

bool Mailbox::takeFor(Clock::duration d) {
  std::unique_lock lk(mu_);
  if (!cv_.wait_for(lk, d, [&] { return full_; })) return false;
  full_ = false;
  cv_.notify_all();
  return true;
}

}  // namespace marvolin

// Small synchronisation pieces: a wait group for runner threads, a counting semaphore whose
// acquire a Context can interrupt, and a one-place mailbox for stop requests.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/context.h"

namespace marvolin {

class WaitGroup {
 public:
  void add(int n = 1);
  void done();
  void wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

class Semaphore {
 public:
  explicit Semaphore(int tokens) : free_(tokens) {}
  // Takes one token, waiting while none is free; false when `ctx` stopped first.
  bool acquire(const Context& ctx);
  bool tryAcquire();
  void release();
  int available();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

// A channel of capacity one: `offer` never blocks and drops the value when one is pending.
class Mailbox {
 public:
  bool offer();
  // Blocks until there is room (used by the standard-input watcher), then posts.
  void post();
  // Waits up to `d` for a value and takes it; false on time-out.
  bool takeFor(Clock::duration d);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool full_ = false;
};

}  // namespace marvolin

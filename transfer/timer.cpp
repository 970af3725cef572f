/*
 * Keeps the pending timers in two maps under one mutex: one ordered by deadline, from which the
 * thread takes the next to run, and one by id, through which disarm finds that deadline. Both maps
 * change together, so an id missing from them has fired or was disarmed already.
 */
#include "transfer/timer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace marvolin {

namespace {

using namespace std::chrono_literals;

class TimerThread {
 public:
  TimerThread() { std::thread([this] { run(); }).detach(); }

  TimerId arm(Clock::duration delay, std::function<void()> fn) {
    auto at = Clock::now() + delay;
    std::lock_guard lk(mu_);
    TimerId id = ++last_;
    // The id in the key keeps timers with equal deadlines apart and runs them in the order they
    // were armed.
    due_.emplace(std::make_pair(at, id), std::move(fn));
    when_.emplace(id, at);
    // The thread wakes at least once a second; only an earlier deadline needs a nudge.
    if (at < wakeAt_) cv_.notify_one();
    return id;
  }

  bool disarm(TimerId id) {
    std::lock_guard lk(mu_);
    auto it = when_.find(id);
    if (it == when_.end()) return false;
    due_.erase({it->second, id});
    when_.erase(it);
    return true;
  }

 private:
  void run() {
    std::unique_lock lk(mu_);
    for (;;) {
      auto now = Clock::now();
      while (!due_.empty() && due_.begin()->first.first <= now) {
        // Both entries go before the unlock, so a disarm during the call returns false. With the
        // mutex released, the function can arm or disarm timers without deadlock.
        auto node = due_.extract(due_.begin());
        when_.erase(node.key().second);
        lk.unlock();
        node.mapped()();
        lk.lock();
        now = Clock::now();
      }
      wakeAt_ = now + 1s;
      if (!due_.empty() && due_.begin()->first.first < wakeAt_) wakeAt_ = due_.begin()->first.first;
      cv_.wait_until(lk, wakeAt_);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  TimerId last_ = 0;
  Clock::time_point wakeAt_ = Clock::time_point::max();
  std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> due_;
  std::map<TimerId, Clock::time_point> when_;
};

TimerThread& timerThread() {
  static auto* thread = new TimerThread;  // lives as long as the process; never joined
  return *thread;
}

}  // namespace

TimerId armTimer(Clock::duration delay, std::function<void()> fn) {
  return timerThread().arm(delay, std::move(fn));
}

bool disarmTimer(TimerId id) { return timerThread().disarm(id); }

}  // namespace marvolin

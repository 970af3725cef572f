#include "base/context.h"

#include <thread>

namespace marvolin {

namespace {

// One thread for the process stops the contexts whose deadline has come. Their callbacks thus run
// on a thread of their own, never inside a caller of stopped() that may hold a lock they take.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    static DeadlineTimer* timer = new DeadlineTimer;  // never destroyed: contexts outlive statics
    return *timer;
  }

  void add(Clock::time_point at, std::function<void()> fire) {
    std::lock_guard lk(mu_);
    due_.emplace(at, std::move(fire));
    cv_.notify_one();
  }

 private:
  DeadlineTimer() { std::thread([this] { loop(); }).detach(); }

  [[noreturn]] void loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (due_.empty()) {
        cv_.wait(lk);
        continue;
      }
      auto first = due_.begin();
      if (Clock::now() < first->first) {
        cv_.wait_until(lk, first->first);
        continue;
      }
      auto fire = std::move(first->second);
      due_.erase(first);
      lk.unlock();
      fire();
      lk.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Clock::time_point, std::function<void()>> due_;
};

}  // namespace

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Error why;
  std::optional<Clock::time_point> deadline;
  CallbackId nextId = 1;
  std::map<CallbackId, std::function<void()>> callbacks;
  // The link to the parent, so the child can unregister itself when it goes away.
  std::weak_ptr<State> parent;
  CallbackId parentHook = 0;

  ~State() {
    if (auto p = parent.lock()) {
      std::lock_guard lk(p->mu);
      p->callbacks.erase(parentHook);
    }
  }
};

const Error& Context::deadlineExceeded() {
  static const Error e = Error("The operation timed out.").withKind(ErrorKind::timedOut);
  return e;
}

Context::Context() : s_(std::make_shared<State>()) {}

Context Context::child() const {
  auto c = std::make_shared<State>();
  {
    std::lock_guard lk(s_->mu);
    c->deadline = s_->deadline;
  }
  c->parent = s_;
  std::weak_ptr<State> weak = c;
  c->parentHook = onStop([weak, parent = std::weak_ptr<State>(s_)] {
    auto self = weak.lock();
    auto p = parent.lock();
    if (self && p) Context(self).stop(p->why);
  });
  return Context(c);
}

Context Context::childWithTimeout(Clock::duration timeout) const {
  Context c = child();
  auto at = Clock::now() + timeout;
  {
    std::lock_guard lk(c.s_->mu);
    if (c.s_->deadline && *c.s_->deadline <= at) return c;  // the parent's deadline comes first
    c.s_->deadline = at;
  }
  DeadlineTimer::instance().add(at, [weak = std::weak_ptr<State>(c.s_)] {
    if (auto s = weak.lock()) Context(s).stop(deadlineExceeded());
  });
  return c;
}

void Context::stop(const Error& reason) const {
  std::map<CallbackId, std::function<void()>> callbacks;
  {
    std::lock_guard lk(s_->mu);
    if (s_->done) return;
    s_->done = true;
    s_->why = reason;
    s_->cv.notify_all();
    callbacks = std::move(s_->callbacks);
  }
  // Run outside the lock: a callback may stop children or touch this context again.
  for (auto& [id, fn] : callbacks) fn();
}

bool Context::stopped() const {
  std::lock_guard lk(s_->mu);
  // Past the deadline counts at once, even before the timer thread has stopped the context.
  return s_->done || (s_->deadline && Clock::now() >= *s_->deadline);
}

Error Context::reason() const {
  std::lock_guard lk(s_->mu);
  if (!s_->done && s_->deadline && Clock::now() >= *s_->deadline) return deadlineExceeded();
  return s_->why;
}

std::optional<Clock::time_point> Context::deadline() const {
  std::lock_guard lk(s_->mu);
  return s_->deadline;
}

Context::CallbackId Context::onStop(std::function<void()> fn) const {
  {
    std::lock_guard lk(s_->mu);
    if (!s_->done) {
      CallbackId id = s_->nextId++;
      s_->callbacks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void Context::removeOnStop(CallbackId id) const {
  std::lock_guard lk(s_->mu);
  s_->callbacks.erase(id);
}

bool Context::sleepFor(Clock::duration d) const {
  auto until = Clock::now() + d;
  {
    std::unique_lock lk(s_->mu);
    if (s_->deadline && *s_->deadline < until) until = *s_->deadline;
    s_->cv.wait_until(lk, until, [&] { return s_->done; });
    if (s_->done) return false;
  }
  return !stopped();
}

}  // namespace marvolin

#include "base/context.h"

#include <vector>

namespace marvolin {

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
  static const Error e("The operation timed out.");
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
  std::lock_guard lk(c.s_->mu);
  if (!c.s_->deadline || at < *c.s_->deadline) c.s_->deadline = at;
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
  {
    std::lock_guard lk(s_->mu);
    if (s_->done) return true;
    if (!s_->deadline || Clock::now() < *s_->deadline) return false;
  }
  // The deadline passed: stop for real, so the callbacks run on the first thread that notices.
  stop(deadlineExceeded());
  return true;
}

Error Context::reason() const {
  stopped();
  std::lock_guard lk(s_->mu);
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

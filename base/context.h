// Context: the stop signal that a run, a request or a stream carries. Stopping a context stops
// its children and runs its stop callbacks (abort a transfer, kill a program) exactly once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"

namespace marvolin {

using Clock = std::chrono::steady_clock;

class Context {
 public:
  // A fresh root context that is not stopped and has no deadline.
  Context();

  // A child that stops when this one stops (or at its own deadline, if given).
  Context child() const;
  Context childWithTimeout(Clock::duration timeout) const;

  // Stops this context and every child; the first reason wins. Safe to call from any thread, repeatedly.
  void stop(const Error& reason = Error("The operation was cancelled.")) const;
  bool stopped() const;  // also true once the deadline has passed
  // Why it stopped (the given reason, or the deadline error); empty while running.
  Error reason() const;
  std::optional<Clock::time_point> deadline() const;

  // Runs `fn` once when the context stops (at once, on this thread, if it already has).
  // The returned id removes the callback with `removeOnStop`.
  using CallbackId = std::uint64_t;
  CallbackId onStop(std::function<void()> fn) const;
  void removeOnStop(CallbackId id) const;

  // Sleeps up to `d`; returns false when the context stopped first.
  bool sleepFor(Clock::duration d) const;

  static const Error& deadlineExceeded();

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace marvolin

// A response body whose every look must bring data within a time-out; a silent source fails the
// read with errStalled and ends the request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "base/context.h"
#include "transfer/response.h"

namespace marvolin {

class TimedBody : public Body {
 public:
  // `request` is the request's own stop context; stopping it ends the request.
  TimedBody(std::unique_ptr<Body> body, Context request, Clock::duration timeout);
  ~TimedBody() override;

  ReadResult view(std::size_t least) override;
  void consume(std::size_t n) override { body_->consume(n); }
  // Closes the wrapped body, then stops the request's context.
  Result<> close() override;

  void setTimeout(Clock::duration timeout) { timeout_ = timeout; }
  Clock::duration timeout() const { return timeout_; }
  // Called on the reading thread when a look failed with errStalled.
  void setOnStall(std::function<void()> onStall) { onStall_ = std::move(onStall); }

 private:
  std::unique_ptr<Body> body_;
  Context cancel_;
  Clock::duration timeout_;
  std::function<void()> onStall_;
  bool closed_ = false;
};

// The TimedBody of a response that `fetch` returned, or nullptr.
TimedBody* timedBody(Response& response);

}  // namespace marvolin

/*
 * Runs each view against a one-shot timer that stops the request's context, so that a silent
 * source ends as errStalled.
 */
#include "transfer/timed_body.h"

#include "transfer/errors.h"
#include "transfer/timer.h"

namespace marvolin {

TimedBody::TimedBody(std::unique_ptr<Body> body, Context request, Clock::duration timeout)
    : body_(std::move(body)), cancel_(std::move(request)), timeout_(timeout) {}

TimedBody::~TimedBody() {
  if (!closed_) close();
}

ReadResult TimedBody::view(std::size_t least) {
  Context cancel = cancel_;
  TimerId timer = armTimer(timeout_, [cancel] { cancel.stop(errStalled); });
  ReadResult r = body_->view(least);
  bool fired = !disarmTimer(timer);
  // A look that reached the end keeps its result even if the timer fired meanwhile; only an
  // unfinished one becomes errStalled.
  if (fired && !r.end) {
    r.err = errStalled;
    if (onStall_) onStall_();
  }
  return r;
}

Result<> TimedBody::close() {
  closed_ = true;
  auto r = body_->close();
  cancel_.stop();
  return r;
}

TimedBody* timedBody(Response& response) { return dynamic_cast<TimedBody*>(response.body.get()); }

}  // namespace marvolin

#include <algorithm>

#include "engine/engine.h"
#include "transfer/errors.h"
#include "transfer/fetch.h"
#include "transfer/limiter.h"
#include "transfer/parallel.h"
#include "transfer/parallel_errors.h"
#include "transfer/parallel_file.h"
#include "transfer/sources.h"
#include "transfer/timed_body.h"
#include "transfer/validators.h"
#include "transfer/write_block.h"
#include "transfer/writeback.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kFastLane = 65536;  // streams of a job faster than this are judged for slowness
constexpr auto kFastReadTimeout = 10s;     // silence such a stream may keep before it counts as stalled
constexpr auto kSlowWindow = 4s;           // the window over which a stream's own speed is judged
constexpr std::int64_t kSlowFactor = 8;    // slower than the job's streams by this much is too slow

}  // namespace

Result<> pull(Engine& e, const Context& ctx, const JobPtr& job, SharedWorkFile& file, const RequestRange& r) {
  if (!e.slots.acquire(ctx)) return fail(ctx.reason());
  std::shared_ptr<Origin> source;
  std::string url, validator;
  {
    std::lock_guard lk(e.mu);
    ++job->Lanes;
    source = pick(*job);
    if (source) {
      url = source->url;
      validator = source->tag;
      ++source->active;
    } else {
      url = job->link();
      validator = job->Validator;
    }
  }
  auto started = Clock::now();
  Result<> result = pullFrom(e, ctx, job, file, r, url, validator);
  e.slots.release();
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::lock_guard lk(e.mu);
  --job->Lanes;
  if (!source) return result;
  std::int64_t moved = job->Parts[r.part].Pos - r.start;
  return account(*job, *source, moved, seconds, result, ctx.stopped());
}

Result<> pullFrom(Engine& e, const Context& ctx, const JobPtr& job, SharedWorkFile& file,
                  const RequestRange& r, const std::string& url, const std::string& validator) {
  std::int64_t rate = e.limit ? e.limit->rate() : 0;  // the speed limit the request's connection is made for
  auto response = fetch(e, ctx, *job, url, r.start, r.end, validator);
  if (!response) return fail(response.error());
  std::int64_t laneRate, size;
  int slow;
  {
    std::lock_guard lk(e.mu);
    job->Protocol = response->protocol;
    laneRate = job->run().laneRate;
    slow = job->Parts[r.part].slow;
    size = job->Size;
  }
  // Streams that are known to be fast give up on silence sooner, unless the Part was slow before.
  TimedBody* body = timedBody(*response);
  if (body && laneRate > kFastLane && slow < kForgivenSlowStreams) body->setTimeout(kFastReadTimeout);
  auto windowStart = Clock::now();
  std::int64_t windowPos = r.start;
  if (response->status == 200) return fail(errNoRanges);
  if (!matches(*response, r.start, r.end, size) || !sameVersion(*response, validator))
    return fail(errChanged);

  std::int64_t pos = r.start;
  Writeback writeback(r.start);
  while (pos < r.end) {
    if (ctx.stopped()) return fail(ctx.reason());
    auto left = static_cast<std::size_t>(r.end - pos);
    ReadResult got = response->body->view(std::min(left, kWriteBlock));
    got.n = writeNow(pos, std::min(got.n, left), got.n >= left || got.failed());
    if (got.n > 0) {
      if (auto w = file.writeAt(pos, {got.data, got.n}); !w) return fail(workFileFailure(w.error()));
      response->body->consume(got.n);
      // A changed speed limit ends the stream here, the rest of its stretch left to a stream on a
      // connection made for the new limit. What this one brought was on its way before the change:
      // booked at the new rate, it would hold the new streams back for seconds (nor does the
      // limiter book it when the change comes between here and the wait).
      bool limitChanged = e.limit && e.limit->rate() != rate;
      std::int64_t limit;
      {
        std::lock_guard lk(e.mu);
        Part& part = job->Parts[r.part];
        // Another stream may have taken over the upper part of the stretch: count only up to it.
        limit = std::min(part.reserved, r.end);
        std::int64_t counted = std::clamp<std::int64_t>(limit - pos, 0, static_cast<std::int64_t>(got.n));
        pos += counted;
        part.Pos = pos;
        job->Done += counted;
        laneRate = job->run().laneRate;
        if (limitChanged) part.reserved = limit = std::min(limit, pos);
      }
      writeback.wrote(file, pos, pos >= limit);
      if (pos >= limit) return {};
      e.limit->wait(ctx, static_cast<std::int64_t>(got.n), rate);
      auto now = Clock::now();
      if (now - windowStart >= kSlowWindow) {
        double seconds = std::chrono::duration<double>(now - windowStart).count();
        auto speed = static_cast<std::int64_t>(static_cast<double>(pos - windowPos) / seconds);
        if (slow < kForgivenSlowStreams && laneRate > kFastLane && laneRate > kSlowFactor * speed)
          return fail(errSlow);
        windowStart = now;
        windowPos = pos;
      }
    }
    if (got.failed()) return pos < r.end ? fail(got.err) : Result<>{};
    // A look that brings nothing without an error is the end of the stream too.
    if ((got.end || got.n == 0) && pos < r.end) return fail("unexpected EOF");
  }
  return {};
}

}  // namespace marvolin

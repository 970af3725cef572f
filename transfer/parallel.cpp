#include "transfer/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "transfer/transfer_host.h"
#include "transfer/backoff.h"
#include "transfer/errors.h"
#include "transfer/parallel_errors.h"
#include "transfer/parallel_file.h"
#include "transfer/parallel_plan.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 250ms;
constexpr auto kSampleEvery = 2s;              // shortest window of one throughput sample
constexpr auto kSettle = 1s;                   // after a change of the count, before the next window opens
constexpr std::int64_t kSampleFloor = 524288;  // bytes left per stream below which sampling stops
constexpr int kMostFailures = 3;               // consecutive failures of one Part that are still retried
constexpr auto kRetryStep = 300ms;             // back-off per consecutive failure of the Part
constexpr auto kLongestCooldown = 120s;        // a busy source asking for more than this ends the download
constexpr std::size_t kMostHosts = 300;        // remembered hosts before the memory starts afresh

// A stream's report to the loop: which stretch it had and how it ended.
struct Outcome {
  std::uint64_t stream = 0;
  RequestRange range;
  Result<> result;
};

// The stream workers of one run: one thread per stream, each reporting exactly one outcome. The
// loop waits here for the first outcome, its next tick or the end of the run's context.
class Streams {
 public:
  explicit Streams(const Context& ctx) : ctx_(ctx), shared_(std::make_shared<Shared>()) {
    // The hook holds the shared part only, so a stop that races with the end of the run is harmless.
    hook_ = ctx_.onStop([shared = shared_] {
      std::lock_guard lk(shared->mu);
      shared->cv.notify_all();
    });
  }
  ~Streams() { ctx_.removeOnStop(hook_); }

  template <class Fn>
  void start(const RequestRange& r, Fn work) {
    std::lock_guard lk(shared_->mu);
    std::uint64_t id = next_++;
    threads_.emplace(id, std::thread([shared = shared_, id, r, work = std::move(work)] {
                       Result<> result = work(r);
                       std::lock_guard lk(shared->mu);
                       shared->outcomes.push_back({id, r, std::move(result)});
                       shared->cv.notify_all();
                     }));
  }

  // The next outcome; none when `until` came first, or the context ended while `orStop` is set.
  std::optional<Outcome> next(Clock::time_point until, bool orStop) {
    std::unique_lock lk(shared_->mu);
    shared_->cv.wait_until(lk, until,
                           [&] { return !shared_->outcomes.empty() || (orStop && ctx_.stopped()); });
    if (shared_->outcomes.empty()) return std::nullopt;
    Outcome o = std::move(shared_->outcomes.front());
    shared_->outcomes.pop_front();
    auto t = threads_.extract(o.stream);
    lk.unlock();
    t.mapped().join();  // it has reported: nothing is left for it but to return
    return o;
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Outcome> outcomes;
  };
  Context ctx_;
  std::shared_ptr<Shared> shared_;
  Context::CallbackId hook_ = 0;
  std::map<std::uint64_t, std::thread> threads_;  // guarded by shared_->mu
  std::uint64_t next_ = 0;
};

// One call of `parallel`: the tuner, the back-off, the sampling reference and the streams.
class SegmentedRun {
 public:
  SegmentedRun(TransferHost& e, const Context& ctx, const JobPtr& job, OutputFile& file, Order order)
      : e_(e), job_(job), file_(file), order_(order), ctx_(ctx.child()), streams_(ctx_) {}

  Result<> run(int connections) {
    begin(connections);
    Result<> result = loop();
    // Every stream's request fails at once; wait for each so that none writes after we return.
    ctx_.stop();
    while (active_ > 0) {
      if (auto o = streams_.next(Clock::now() + 1h, false)) settle(*o);
    }
    if (result) rememberHost();
    return result;
  }

 private:
  Job& job() { return *job_; }

  void begin(int connections) {
    std::lock_guard lk(e_.mu);
    remainingAtStart_ = job().Size - job().Done;
    Opening o = openingOf(job(), e_.state, connections);
    tuner_ = o.tuner;
    unlimitedCeiling_ = o.unlimitedCeiling;
    rateSeen_ = e_.state.RateLimit;
    job().Phase = o.phase;
    job().Target = tuner_.current;
    // Taken from the front, the one Part of a fresh file is cut as streams start.
    if (order_ == Order::spread) splitFresh(job(), tuner_.current);
    for (Part& p : job().Parts) p.failures = 0;
    reference_ = {Clock::now(), job().Done};
  }

  bool backingOff(Clock::time_point now) const { return now < backoffUntil_; }

  // Starts streams up to the tuner's count while there is work worth a stream. Engine lock held.
  void startStreams() {
    bool mayGrow = job().Automatic && tuner_.current < tuner_.ceiling && tuner_.hold == 0;
    std::int64_t chunk = chunkSize(job().run().laneRate, mayGrow, tuner_.current, remainingAtStart_, order_);
    while (active_ < tuner_.current && !ctx_.stopped()) {
      auto r = reserve(job(), chunk, order_);
      if (!r) break;
      ++active_;
      streams_.start(*r, [this](const RequestRange& range) { return pull(e_, ctx_, job_, file_, range); });
    }
  }

  Result<> loop() {
    auto nextTick = Clock::now() + kTick;
    for (;;) {
      auto now = Clock::now();
      std::int64_t done, size;
      {
        std::lock_guard lk(e_.mu);
        // A changed limit also ends every running stream at its next read (see pullFrom): the count
        // set here starts afresh on connections made for the new limit.
        if (e_.state.RateLimit != rateSeen_) {
          rateSeen_ = e_.state.RateLimit;
          if (followLimit(tuner_, unlimitedCeiling_, rateSeen_, !job().Automatic)) {
            job().Target = tuner_.current;
            changed_ = true;
          }
        }
        if (backingOff(now)) {
          job().Phase = phase::backingOff;
        } else {
          if (job().Phase == phase::backingOff) job().Phase = phase::reducedLoad;
          startStreams();
        }
        done = job().Done;
        size = job().Size;
      }
      if (ctx_.stopped()) return fail(ctx_.reason());
      if (active_ == 0) {
        if (done == size) return {};
        if (!backingOff(now)) {
          // Nothing is left to fetch, yet bytes are missing.
          if (backoffUntil_ == Clock::time_point{}) return fail("unexpected EOF");
          backoffUntil_ = {};
          continue;
        }
      }
      auto outcome = streams_.next(nextTick, true);
      if (ctx_.stopped()) {
        if (outcome) settle(*outcome);
        return fail(ctx_.reason());
      }
      if (outcome) {
        if (auto r = judge(*outcome); !r) return r;
      }
      // A tick counts at its own time, not when this thread got to it, so that windows measured
      // from one tick to another are whole multiples of the tick.
      if (auto late = Clock::now(); late >= nextTick) {
        auto tick = nextTick;
        while (tick + kTick <= late) tick += kTick;
        nextTick = tick + kTick;
        sample(tick);
      }
    }
  }

  void sample(Clock::time_point t) {
    if (backingOff(t)) return;
    std::lock_guard lk(e_.mu);
    if (changed_) {
      // The streams have settled on the new count: the next window measures it alone.
      if (t - reference_.time >= kSettle) {
        reference_ = {t, job().Done};
        changed_ = false;
      }
      return;
    }
    if (t - reference_.time < kSampleEvery) return;
    double seconds = std::chrono::duration<double>(t - reference_.time).count();
    double x = static_cast<double>(job().Done - reference_.done) / seconds;
    if (job().Automatic && job().Size - job().Done >= tuner_.current * kSampleFloor) {
      int before = tuner_.current;
      job().Phase = tuner_.seeking ? tuner_.seek(x) : tuner_.sample(x);
      job().Target = tuner_.current;
      changed_ = tuner_.current != before;
    }
    reference_ = {t, job().Done};
  }

  // The loop's bookkeeping for every ended stream: one fewer active, its Part idle again.
  Part& settle(const Outcome& o) {
    --active_;
    std::lock_guard lk(e_.mu);
    Part& p = job().Parts[o.range.part];
    p.Busy = false;
    if (o.result) p.failures = 0;
    return p;
  }

  // What an ended stream means for the run: go on, retry after a back-off, or give up.
  Result<> judge(const Outcome& o) {
    Part& part = settle(o);
    if (o.result) return {};
    if (ctx_.stopped()) return fail(ctx_.reason());
    const Error& err = o.result.error();
    if (ofKind(err, ErrorKind::mirror)) return {};
    std::unique_lock lk(e_.mu);
    if ((ofKind(err, ErrorKind::slow) || ofKind(err, ErrorKind::stalled)) &&
        part.slow < kForgivenSlowStreams) {
      ++part.slow;
      return {};
    }
    int failures = ++part.failures;
    lk.unlock();
    if (ofKind(err, ErrorKind::noRanges) || ofKind(err, ErrorKind::changed) || isWorkFileFailure(err) ||
        failures > kMostFailures)
      return fail(err);
    auto now = Clock::now();
    auto retry = now + failures * kRetryStep;
    if (auto busy = cooldownOf(err)) {
      auto wait = busy->until - WallClock::now();
      if (wait > kLongestCooldown) return fail(err);
      retry = std::max(retry, now + std::chrono::duration_cast<Clock::duration>(wait));
    }
    if (!backingOff(now)) {
      tuner_.halve();
      lk.lock();
      job().Target = tuner_.current;
      reference_.done = job().Done;
      changed_ = false;
    }
    if (retry > backoffUntil_) {
      backoffUntil_ = retry;
      reference_.time = retry;  // the next sample is measured from the end of the back-off
    }
    return {};
  }

  void rememberHost() {
    if (!tuner_.seeking || tuner_.peakCount <= 0) return;
    std::lock_guard lk(e_.mu);
    auto& hosts = e_.state.Hosts;
    if (hosts.size() > kMostHosts) hosts.clear();
    hosts[job().Host] = tuner_.peakCount;
  }

  struct Reference {
    Clock::time_point time;
    std::int64_t done = 0;
  };

  TransferHost& e_;
  JobPtr job_;
  SharedWorkFile file_;
  Order order_;
  Context ctx_;  // the streams' context: ended when the run returns
  Streams streams_;
  Tuner tuner_;
  int active_ = 0;                    // streams started and not yet reported (touched by this thread only)
  Clock::time_point backoffUntil_{};  // no stream starts before it; the zero time when none is pending
  Reference reference_;
  bool changed_ = false;  // the last sample moved the count: let the streams settle first
  std::int64_t remainingAtStart_ = 0;
  int unlimitedCeiling_ = 1;  // the ceiling when the speed limit is lifted
  std::int64_t rateSeen_ = 0;  // the speed limit the tuner's ceiling follows
};

}  // namespace

Result<> parallel(TransferHost& e, const Context& ctx, const JobPtr& job,
                  const std::shared_ptr<OutputFile>& file, int connections, Order order) {
  SegmentedRun run(e, ctx, job, *file, order);
  return run.run(connections);
}

}  // namespace marvolin

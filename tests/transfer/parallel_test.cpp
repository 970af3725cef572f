// The segmented download against the test origin: the initial split, resuming from every Part's
// position, the failures that end a run, back-off on busy answers, mirrors, slow streams and the
// speed limit across many streams.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/file.h"
#include "tests/transfer/engine_fixture.h"
#include "transfer/errors.h"
#include "transfer/limiter.h"
#include "transfer/parallel.h"
#include "transfer/sources.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t MiB = 1048576;

// Watches a running job from the side: the phases it showed, in order.
class Watch {
 public:
  Watch(Engine& e, const JobPtr& job) : e_(e), job_(job), thread_([this] { run(); }) {}
  ~Watch() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> phases() {
    std::lock_guard lk(mu_);
    return phases_;
  }

 private:
  void run() {
    while (!done_) {
      {
        std::lock_guard elk(e_.mu);
        std::lock_guard lk(mu_);
        if (phases_.empty() || phases_.back() != job_->Phase) phases_.push_back(job_->Phase);
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  Engine& e_;
  JobPtr job_;
  std::mutex mu_;
  std::vector<std::string> phases_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ParallelTest : public EngineFixture {
 protected:
  // What the download driver leaves before a ranged transfer: size and validator known, one Part
  // over the whole file, and the work file at its full size.
  JobPtr ranged(const std::string& path, std::int64_t size, bool automatic = true) {
    auto j = job(path);
    j->Size = size;
    j->Validator = "\"v1\"";
    j->Automatic = automatic;
    j->Parts = {Part{0, 0, size}};
    auto f = OutputFile::open(engine->jobDir(j->ID) + "/payload.part");
    EXPECT_TRUE(f);
    EXPECT_TRUE((*f)->truncate(size));
    j->mutableRun().file = *f;
    return j;
  }

  Result<> run(const JobPtr& j, const Context& ctx = Context(), int connections = 64,
               Order order = Order::spread) {
    prepareSources(*engine, ctx, j, j->Validator, j->Size);
    return parallel(*engine, ctx, j, j->run().file, connections, order);
  }

  // Runs in the background until `until` holds for the job, then stops the run.
  Result<> runUntil(const JobPtr& j, const std::function<bool(const Job&)>& until) {
    Context ctx;
    Result<> result;
    std::thread runner([&] { result = run(j, ctx); });
    for (;;) {
      {
        std::lock_guard lk(engine->mu);
        if (until(*j)) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    ctx.stop(Error("paused"));
    runner.join();
    return result;
  }

  std::string written(const JobPtr& j) {
    auto text = readFile(j->run().file->path());
    return text ? *text : "";
  }

  // The ranges asked for, as first byte and last byte.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges(const std::string& path) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Seen& s : origin.seen(path)) {
      std::int64_t a = 0, b = 0;
      if (std::sscanf(s.range.c_str(), "bytes=%ld-%ld", &a, &b) == 2) out.push_back({a, b});
    }
    return out;
  }

  static void expectIdle(const Job& j) {
    EXPECT_EQ(j.Lanes, 0);
    for (const Part& p : j.Parts) EXPECT_FALSE(p.Busy);
  }
};

TEST_F(ParallelTest, TenMiBStartsFourStreamsOverFourParts) {
  std::string data = content(10 * MiB);
  origin.serve("/f", Route{.body = data});
  auto j = ranged("/f", 10 * MiB);
  ASSERT_TRUE(run(j)) << "download failed";
  EXPECT_EQ(j->Done, j->Size);
  EXPECT_EQ(written(j), data);
  // Every quarter is asked for from its first byte. Arrival order at the origin is not checked:
  // on a loaded machine a fast stream may finish its quarter and steal before the last one dials.
  std::set<std::int64_t> askedFrom;
  for (const auto& [first, last] : ranges("/f")) askedFrom.insert(first);
  std::int64_t q = 10 * MiB / 4;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(askedFrom.count(q * i)) << "quarter " << i << " not asked for";
  ASSERT_GE(j->Parts.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(j->Parts[i].Start, q * i);
  for (const Seen& s : origin.seen("/f")) EXPECT_EQ(s.ifRange, "\"v1\"");
  expectIdle(*j);
}

TEST_F(ParallelTest, FromTheFrontStreamsTakeTheFileStretchByStretch) {
  std::string data = content(96 * MiB);
  origin.serve("/f", Route{.body = data});
  auto j = ranged("/f", 96 * MiB, false);
  ASSERT_TRUE(run(j, Context(), 4, Order::fromFront)) << "download failed";
  EXPECT_EQ(written(j), data);
  // Four fixed streams start on the 8 MiB stretches of streams not measured yet, each beginning
  // where the one reserved before it ended (spread Parts would begin at 0, 24, 48 and 72 MiB).
  // Later stretches grow with the measured speed of a stream, so their sizes are not checked.
  ASSERT_GE(j->Parts.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(j->Parts[k].Start, static_cast<std::int64_t>(k) * 8 * MiB) << k;
  expectIdle(*j);
}

TEST_F(ParallelTest, AStoppedRunResumesEveryPartFromItsPosition) {
  std::string data = content(8 * MiB);
  origin.serve("/f", Route{.body = data, .throttle = 1 * MiB});
  auto j = ranged("/f", 8 * MiB);
  auto stopped = runUntil(j, [](const Job& job) { return job.Done >= 3 * MiB; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "paused");
  expectIdle(*j);
  std::vector<Part> left = j->Parts;
  std::int64_t doneBefore = j->Done;
  std::size_t askedBefore = ranges("/f").size();

  origin.serve("/f", Route{.body = data});
  ASSERT_TRUE(run(j));
  EXPECT_EQ(written(j), data);
  // Each unfinished Part is asked for again from where it stopped, not from its start.
  auto asked = ranges("/f");
  std::set<std::int64_t> resumedAt;
  for (std::size_t i = askedBefore; i < asked.size(); ++i) resumedAt.insert(asked[i].first);
  std::int64_t stillMissing = 0;
  for (const Part& p : left) {
    if (p.Pos >= p.End) continue;
    stillMissing += p.End - p.Pos;
    EXPECT_TRUE(resumedAt.count(p.Pos)) << "Part " << p.Start << " not resumed at " << p.Pos;
  }
  EXPECT_EQ(stillMissing, 8 * MiB - doneBefore);
}

TEST_F(ParallelTest, FailuresThatEndTheRunAtOnce) {
  struct Case {
    std::string name;
    Route route;
    const Error& error;
  };
  // Each of the four first streams asks for 1 MiB of its 2 MiB Part, so later requests follow.
  std::string data = content(8 * MiB);
  for (const Case& c : {
           Case{"/ranges-stop", Route{.body = data, .fullAfter = 1}, errNoRanges},
           // The origin answers the range but shows another version of the file.
           Case{"/tag-changes", Route{.body = data, .changeTagAfter = MiB, .ifRange = false}, errChanged},
       }) {
    SCOPED_TRACE(c.name);
    origin.serve(c.name, c.route);
    auto j = ranged(c.name, 8 * MiB);
    auto r = run(j);
    ASSERT_FALSE(r);
    EXPECT_TRUE(is(r.error(), c.error)) << r.error().text();
    EXPECT_EQ(r.error().text(), c.error.text());
    expectIdle(*j);
  }
}

TEST_F(ParallelTest, TheSamePartFailingFourTimesEndsTheRun) {
  origin.serve("/f", Route{.body = content(2 * MiB), .resetAfter = 1000});
  auto j = ranged("/f", 2 * MiB, false);
  auto r = run(j);
  ASSERT_FALSE(r);
  int most = 0;
  for (const Part& p : j->Parts) most = std::max(most, p.failures);
  EXPECT_EQ(most, 4);
  expectIdle(*j);
}

TEST_F(ParallelTest, ABusySourceBacksOffThenRunsWithHalfTheStreams) {
  std::string data = content(10 * MiB);
  origin.serve("/f", Route{.body = data, .throttle = MiB, .busy = 503, .busyTimes = 1, .retryAfter = "2"});
  auto j = ranged("/f", 10 * MiB);
  Watch watch(*engine, j);
  ASSERT_TRUE(run(j));
  watch.stop();
  EXPECT_EQ(written(j), data);
  auto phases = watch.phases();
  auto backing = std::find(phases.begin(), phases.end(), "Backing off");
  ASSERT_NE(backing, phases.end());
  EXPECT_NE(std::find(backing, phases.end(), "Reduced load"), phases.end());
  // The run aims at half of its four streams from the failure on.
  EXPECT_EQ(j->Target, 2);
}

TEST_F(ParallelTest, PausingDuringALongBackOffReturnsAtOnce) {
  origin.serve("/f", Route{.body = content(4 * MiB), .busy = 503, .retryAfter = "60"});
  auto j = ranged("/f", 4 * MiB);
  auto r = runUntil(j, [](const Job& job) { return job.Phase == "Backing off"; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "paused");
  expectIdle(*j);
}

TEST_F(ParallelTest, ASourceBusyForMoreThanTwoMinutesFailsTheRun) {
  origin.serve("/f", Route{.body = content(4 * MiB), .busy = 503, .retryAfter = "300"});
  auto j = ranged("/f", 4 * MiB);
  auto r = run(j);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("HTTP 503. Source is busy. Retry after ")) << r.error().text();
}

TEST_F(ParallelTest, MirrorsOfAnotherSizeAreLeftOutAndFailingMirrorsNeverFailTheDownload) {
  std::string data = content(6 * MiB);
  origin.serve("/f", Route{.body = data, .throttle = 4 * MiB});
  origin.serve("/bigger", Route{.body = content(6 * MiB + 1)});
  origin.serve("/full", Route{.body = data, .ranges = false});
  origin.serve("/refusing", Route{.body = data});
  auto j = ranged("/f", 6 * MiB);
  j->Mirrors = {origin.url("/missing"), origin.url("/bigger"), origin.url("/full"), origin.url("/refusing")};
  Context ctx;
  prepareSources(*engine, ctx, j, j->Validator, j->Size);
  ASSERT_EQ(j->Sources, 2);
  EXPECT_EQ(j->run().sources[1]->url, origin.url("/refusing"));
  EXPECT_EQ(j->run().sources[1]->tag, "\"v1\"");
  // After its probe the mirror turns the streams away.
  origin.serve("/refusing", Route{.body = data, .busy = 403});
  ASSERT_TRUE(parallel(*engine, ctx, j, j->run().file, 64));
  EXPECT_EQ(written(j), data);
  EXPECT_EQ(j->Sources, 1);
  EXPECT_TRUE(j->run().sources[1]->dead);
  // Counted since the route changed, after the probe: three failed streams drop the mirror, and a
  // fourth may have been in flight when it was dropped.
  EXPECT_GE(origin.requests("/refusing"), 3);
  EXPECT_LE(origin.requests("/refusing"), 4);
  EXPECT_EQ(origin.requests("/bigger"), 1);
  EXPECT_EQ(origin.requests("/full"), 1);
}

TEST_F(ParallelTest, SlowStreamsAreGivenUpTwiceThenTolerated) {
  std::string data = content(3 * MiB / 2);
  origin.serve("/f", Route{.body = data, .throttle = 128 * 1024});
  auto j = ranged("/f", 3 * MiB / 2);
  j->mutableRun().laneRate = 10 * MiB;  // the other streams of the job run far faster
  ASSERT_TRUE(run(j));
  EXPECT_EQ(written(j), data);
  ASSERT_EQ(j->Parts.size(), 1u);
  EXPECT_EQ(j->Parts[0].slow, 2);
  EXPECT_EQ(origin.requests("/f"), 3);
}

TEST_F(ParallelTest, TheSpeedLimitHoldsAcrossSixtyFourStreams) {
  origin.serve("/f", Route{.body = content(64 * MiB)});
  auto j = ranged("/f", 64 * MiB, false);
  engine->limiter->set(MiB);
  Context ctx;
  std::thread runner([&] { (void)run(j, ctx); });
  auto lanes = [&] {
    std::lock_guard lk(engine->mu);
    return std::pair(j->Lanes, j->Done);
  };
  while (lanes().first < 64) std::this_thread::sleep_for(10ms);
  // The first piece of every stream arrives before anyone waits: 64 pieces of up to 128 KiB that
  // the limiter books in its first round. Measure after that round has been paid for.
  std::this_thread::sleep_for(9s);
  auto [l0, done0] = lanes();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(8s);
  auto [l1, done1] = lanes();
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ctx.stop();
  runner.join();
  double rate = static_cast<double>(done1 - done0) / seconds;
  EXPECT_EQ(l1, 64);
  EXPECT_NEAR(rate, static_cast<double>(MiB), 0.1 * MiB);
}

}  // namespace
}  // namespace marvolin::test

/*
 * Checks which queued jobs the engine starts, when it starts them, and what state a job is left in
 * once its run ends. Each test queues jobs in a fresh engine, sets the clock by hand and then
 * calls schedule, tick or settle directly. schedule and settle are called with e->mu held, tick
 * without it. Where real runs are started, the test waits on e->wg before it reads their results.
 * Other jobs only pose as running, so that speeds, stops and outcomes can be set to exact values.
 */
#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "engine/runner.h"
#include "engine/store.h"
#include "platform/system.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;

// In milliseconds, the unit of RetryAt and unixMillis.
constexpr std::int64_t minute = 60'000;
// Video jobs serve as runs that end at once: without yt-dlp on the search path they fail before
// reaching the network.
const char* const videoUnavailable = "Video mode needs yt-dlp. See Settings → Video tools, then retry.";

class NoMediaTools : public ::testing::Environment {
 public:
  // The folder is empty, so no program lookup through PATH can succeed, whatever the machine has
  // installed.
  void SetUp() override { setEnv("PATH", dir.path()); }
  test::TempDir dir;
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership and deletes the object, so nothing here may free it.
const auto* const noMediaTools = ::testing::AddGlobalTestEnvironment(new NoMediaTools);

// A local time of day on a fixed date.
WallClock::time_point atLocal(int hour, int min) {
  std::tm tm{};
  // tm counts years from 1900 and months from zero: this is 15 June 2024.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = hour;
  tm.tm_min = min;
  // A negative value lets mktime work out whether daylight saving applies, so hour and min stay
  // the local wall time in any time zone.
  tm.tm_isdst = -1;
  return WallClock::from_time_t(std::mktime(&tm));
}

// An engine in a fresh folder with a clock that the test sets.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() {
    // Captures this rather than a copy of the time, so assigning to clock in a test changes what
    // the engine sees at its next call.
    e->now = [this] { return clock; };
  }
  // Must run here, before the members go: they are destroyed in reverse order, clock first, and
  // the engine's now still reads clock.
  ~SchedulerTest() override { stop(*e); }

  // A job at the end of the queue (the oldest so far).
  JobPtr job(std::string id, std::string status, std::string jobMode = mode::video) {
    JobPtr j = test::queueJob(*e, std::move(id), std::move(status));
    j->Mode = std::move(jobMode);
    return j;
  }
  // A job that counts as running without a runner thread behind it.
  JobPtr activeJob(std::string id, int* stops) {
    JobPtr j = job(std::move(id), status::running, mode::file);
    // Holds a bare pointer to a counter local to the test. The job must be settled, or cancel
    // cleared, before the test body returns, or a later call would write to a dead variable.
    j->mutableRun().cancel = [stops] { ++*stops; };
    return j;
  }
  std::vector<std::string> started() {
    std::vector<std::string> ids;
    for (const auto& j : e->state.Jobs)
      if (j->active()) ids.push_back(j->ID);
    return ids;
  }
  // Declared before e because the engine is opened in it; the reverse order of destruction also
  // closes the engine before the folder goes.
  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  WallClock::time_point clock = atLocal(12, 0);
};

// From and Until are minutes since midnight. From is inside the window and Until is outside it;
// equal values leave it always open, and a From later than Until makes it run past midnight.
TEST_F(SchedulerTest, WindowTable) {
  struct Case {
    bool on;
    int from, until, hour, min;
    bool open;
  };
  // For example 540 to 1020 is 9:00 to 17:00: 16:59 is minute 1019 and open, 17:00 is 1020 and
  // closed. With 1320 to 360, 23:30 (1410) is open because it is past From, and 5:59 (359) because
  // it is before Until.
  const Case cases[] = {
      {false, 540, 1020, 3, 0, true},  {true, 600, 600, 3, 0, true},     {true, 540, 1020, 9, 0, true},
      {true, 540, 1020, 16, 59, true}, {true, 540, 1020, 17, 0, false},  {true, 540, 1020, 8, 59, false},
      {true, 1320, 360, 23, 30, true}, {true, 1320, 360, 5, 59, true},   {true, 1320, 360, 6, 0, false},
      {true, 1320, 360, 22, 0, true},  {true, 1320, 360, 21, 59, false}, {true, 0, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.until) + " at " + std::to_string(c.hour) +
                 ":" + std::to_string(c.min));
    e->state.Schedule = c.on;
    e->state.From = c.from;
    e->state.Until = c.until;
    clock = atLocal(c.hour, c.min);
    EXPECT_EQ(allowed(*e), c.open);
  }
}

// Jobs are listed newest first, so starting the oldest means working from the back of the list. No
// Limit is set here; the engine's initial one lets three run.
TEST_F(SchedulerTest, TheOldestJobsStartUpToTheLimitAndTheNextAsOneEnds) {
  for (const char* id : {"new5", "new4", "old3", "old2", "old1"}) job(id, status::queued);
  e->state.Connections = 7;
  e->state.Adaptive = false;
  {
    // Held until the checks are done: the runs fail at once, and settling needs this lock, so none
    // can leave the running state before it is read.
    std::lock_guard lk(e->mu);
    schedule(*e);
    EXPECT_EQ(started(), (std::vector<std::string>{"old3", "old2", "old1"}));
    const Job& j = *e->state.Jobs.back();
    EXPECT_EQ(j.Status, status::running);
    EXPECT_EQ(j.Phase, "Connecting");
    EXPECT_EQ(j.Ceiling, 7);
    EXPECT_FALSE(j.Automatic);
  }
  // Each run ends at once and starts the next before it counts itself out: the wait group only
  // reaches zero when all five have run.
  e->wg.wait();
  for (const auto& j : e->state.Jobs) {
    EXPECT_EQ(j->Status, status::failed) << j->ID;
    EXPECT_EQ(j->Error, videoUnavailable);
    EXPECT_FALSE(j->active());
    EXPECT_GT(j->Ended, 0);
  }
}

TEST_F(SchedulerTest, TorrentAndCaptureJobsFailWithTheirMessages) {
  JobPtr torrent = job("t", status::queued, mode::torrent);
  torrent->URL = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  JobPtr capture = job("c", status::queued, mode::video);
  // The source decides before the tool check does: yt-dlp is missing here too, yet the message is
  // the one for captures.
  capture->Source = source::chromeCapture;
  std::string path = getEnv("PATH");
  setEnv("PATH", dir.path());  // holds no aria2c
  {
    std::lock_guard lk(e->mu);
    schedule(*e);
  }
  e->wg.wait();
  // Restored only after the wait, since the runs look up their programs through PATH on other
  // threads.
  setEnv("PATH", path);
  EXPECT_EQ(torrent->Error, "Torrent and magnet links need aria2. See Settings → Tools, then retry.");
  EXPECT_EQ(torrent->Status, status::failed);
  EXPECT_EQ(capture->Error, "Choose Save as it plays on the video in Chrome again to capture it.");
  EXPECT_EQ(capture->Status, status::failed);
}

TEST_F(SchedulerTest, AJobWhoseIdentifierIsNotAPlainNameNeverTouchesAFolder) {
  std::vector<JobPtr> damaged;
  // Joined to a folder path, these would name the folder itself, its parent and a folder inside
  // another one.
  for (const char* id : {"", "..", "a/b"}) damaged.push_back(job(id, status::queued, mode::file));
  {
    std::lock_guard lk(e->mu);
    // Room for all three, so that each one is really tried.
    e->state.Limit = 3;
    schedule(*e);
  }
  e->wg.wait();
  for (const JobPtr& j : damaged) {
    EXPECT_EQ(j->Status, status::failed) << j->ID;
    EXPECT_EQ(j->Error, "This download's saved record is damaged. Remove it and add the link again.")
        << j->ID;
  }
  // "a" is what creating a folder for "a/b" would leave behind.
  EXPECT_FALSE(std::filesystem::exists(e->workDir() + "/a"));
}

// Each obstacle is set alone and removed before the next, so that every check rests on one cause.
TEST_F(SchedulerTest, NothingStartsWhileClosingOrOutsideTheWindowOrBeforeItsRetryTime) {
  JobPtr j = job("a", status::queued);
  std::lock_guard lk(e->mu);
  e->closing = true;
  schedule(*e);
  EXPECT_FALSE(j->active());
  e->closing = false;
  e->state.Schedule = true;
  e->state.From = 0;
  // The window is 0:00 to 1:00 while the clock stands at 12:00.
  e->state.Until = 60;
  schedule(*e);
  EXPECT_FALSE(j->active());
  e->state.Schedule = false;
  // One millisecond ahead is enough to hold the job back.
  j->RetryAt = unixMillis(clock) + 1;
  schedule(*e);
  EXPECT_FALSE(j->active());
  job("b", status::paused);
  schedule(*e);
  EXPECT_TRUE(started().empty());
}

TEST_F(SchedulerTest, TheTickStartsAJobWhoseRetryTimeHasCome) {
  JobPtr j = job("a", status::queued);
  j->RetryAt = unixMillis(clock) + 5 * minute;
  tick(*e);
  // A run would have left its failure text here, so an empty error shows that none took place.
  EXPECT_EQ(j->Error, "");
  // Now exactly RetryAt: a time that is reached counts as come, it need not have passed.
  clock += 5min;
  tick(*e);
  e->wg.wait();
  EXPECT_EQ(j->RetryAt, 0);
  EXPECT_EQ(j->Error, videoUnavailable) << "it ran";
}

TEST_F(SchedulerTest, TheTickMeasuresSpeedsAndKeepsSixtySecondsOfHistory) {
  int stops = 0;
  JobPtr a = activeJob("a", &stops);
  JobPtr b = activeJob("b", &stops);
  JobPtr idle = job("c", status::paused);
  idle->Done = 500;  // not active: not counted
  a->Lanes = 4;
  // Belongs in the history but not in received again: the first tick records 4000 + 0 + 100 =
  // 4100, yet received grows by 4000 only.
  e->throughput.carry = 100;  // from a run that ended since the last tick
  a->Done = 4000;
  b->Done = 1000;
  // prev is the byte count at the last tick. 1000 - 1500 would give -500; the speed becomes 0, the
  // second counts as idle, and prev moves to 1000 so that the next tick measures from there.
  b->mutableRun().prev = 1500;  // a restart went back: no negative speed
  tick(*e);
  EXPECT_EQ(a->Speed, 4000);
  EXPECT_EQ(a->IdleSeconds, 0);
  EXPECT_EQ(a->run().laneRate, 1000);
  EXPECT_EQ(b->Speed, 0);
  EXPECT_EQ(b->IdleSeconds, 1);
  EXPECT_EQ(b->run().prev, 1000);
  EXPECT_EQ(e->throughput.history.size(), 60u);
  EXPECT_EQ(e->throughput.history.back(), 4100);
  EXPECT_EQ(e->throughput.received, 4000) << "the carried bytes were counted when their run ended";
  EXPECT_EQ(e->throughput.carry, 0);
  EXPECT_EQ(e->throughput.peak, 4100);

  // 8000 bytes over 4 lanes is 2000 each, so the rate becomes (2000 + 3000) / 4 = 1250. The first
  // tick had no earlier rate to average with and took its 1000 as it was.
  a->Done += 8000;  // 2000 per lane, averaged with weight one quarter
  tick(*e);
  EXPECT_EQ(a->run().laneRate, (2000 + 3 * 1000) / 4);
  EXPECT_EQ(b->IdleSeconds, 2);
  EXPECT_EQ(e->throughput.history[58], 4100);
  EXPECT_EQ(e->throughput.history[59], 8000);
  EXPECT_EQ(e->throughput.peak, 8000);
  // No bytes arrived since the last tick: the newest entry is 0, while peak and received keep
  // their values.
  tick(*e);
  EXPECT_EQ(e->throughput.history[59], 0);
  EXPECT_EQ(e->throughput.peak, 8000);
  EXPECT_EQ(e->throughput.received, 12000);
  EXPECT_EQ(stops, 0);
  // The fixture stops the engine after stops has gone out of scope, so the jobs must not keep
  // functions that point to it.
  for (const auto& j : {a, b}) j->mutableRun().cancel = nullptr;
}

TEST_F(SchedulerTest, AClosingWindowStopsRunningJobsForTheQueue) {
  int stops = 0;
  JobPtr a = activeJob("a", &stops);
  JobPtr pausing = activeJob("p", &stops);
  pausing->Status = status::pausing;
  e->state.Schedule = true;
  e->state.From = 9 * 60;
  e->state.Until = 17 * 60;
  clock = atLocal(16, 59);
  tick(*e);
  EXPECT_FALSE(a->run().requeue);
  clock = atLocal(17, 0);
  tick(*e);
  // The second tick in the closed window must not ask again. Both jobs share the counter, so 1
  // also shows that the pausing job was not asked. It is read before settle, which calls cancel as
  // well.
  tick(*e);
  EXPECT_TRUE(a->run().requeue);
  EXPECT_FALSE(pausing->run().requeue);
  EXPECT_EQ(stops, 1) << "asked to stop once";
  {
    std::lock_guard lk(e->mu);
    // The same stopped outcome ends differently: requeue sends the first job back to the queue,
    // while the one the user was pausing stays paused.
    settle(*e, a, fail("stopped"), true);
    settle(*e, pausing, fail("stopped"), true);
  }
  EXPECT_EQ(a->Status, status::queued);
  EXPECT_FALSE(a->run().requeue);
  EXPECT_EQ(pausing->Status, status::paused);
  EXPECT_TRUE(started().empty()) << "the window is still closed";
}

TEST_F(SchedulerTest, AStopAtShutdownMarksTheRunInterruptedUnlessTheUserPausedIt) {
  for (const char* before : {status::running, status::pausing}) {
    SCOPED_TRACE(before);
    e->state.Jobs.clear();
    int stops = 0;
    JobPtr j = activeJob("a", &stops);
    j->Status = before;
    e->closing = true;
    // Keeps settle from starting anything when it looks for the next job.
    e->state.Limit = 0;
    {
      std::lock_guard lk(e->mu);
      settle(*e, j, fail("cancelled"), true);
    }
    EXPECT_EQ(j->Status, status::paused);
    EXPECT_EQ(j->Interrupted, std::string(before) == status::running);
  }
  e->closing = false;
}

// The fields down to blockedAhead set up the job and the engine before settle; the rest is what
// must be found afterwards.
struct SettleCase {
  const char* what;
  Result<> outcome;
  bool stopped, requeue, closing;
  int retries;
  std::int64_t blockedAhead;  // ms from now, 0 for none
  std::string status, error;
  std::int64_t retryIn;  // ms from now, -1 for none
  int retriesAfter;
};

TEST_F(SchedulerTest, SettleTable) {
  const std::string checkText =
      "ERROR: Sign in to confirm you're not a bot. Give proof you are a real viewer.";
  const Error check = Error(checkText).withKind(ErrorKind::viewerCheck);
  // The notice shows the whole minutes of the wait plus one: 5 minutes reads as 6, and 19 minutes
  // 59 seconds as 20. The attempt is the coming one, so a first failure, which leaves Retries at
  // 1, announces attempt 2.
  auto notice = [](int minutes, int attempt) {
    return "The video site asked for proof of a real viewer. Marvolin will retry in about " +
           std::to_string(minutes) + " minutes (attempt " + std::to_string(attempt) +
           " of 6). To skip the wait, use the Marvolin button on the video in Chrome (Save as it plays works "
           "too), "
           "or turn on Settings, Tools, Sign in to video sites.";
  };
  // After a viewer check the longer of two waits wins, the job's own or the rest of the block: 5
  // minutes against almost 20 gives almost 20, 10 against 1 gives 10. With five retries used the
  // job fails with the original text. Success clears Retries, an ordinary failure leaves them.
  const SettleCase cases[] = {
      {"success", {}, false, false, false, 4, 0, status::finished, "", -1, 0},
      {"success after a stop", {}, true, false, false, 0, 0, status::finished, "", -1, 0},
      {"stopped", fail("cancelled"), true, false, false, 0, 0, status::paused, "", -1, 0},
      {"stopped by the window", fail("x"), true, true, false, 0, 0, status::queued, "", -1, 0},
      {"stopped by the window at shutdown", fail("x"), true, true, true, 0, 0, status::paused, "", -1, 0},
      {"failed", fail("Server said 404."), false, false, false, 2, 0, status::failed, "Server said 404.", -1,
       2},
      {"check, nothing blocked", fail(check), false, false, false, 0, 0, status::queued, notice(6, 2),
       5 * minute, 1},
      {"check, blocked ahead", fail(check), false, false, false, 0, 20 * minute - 1000, status::queued,
       notice(20, 2), 20 * minute - 1000, 1},
      {"check, block nearly over", fail(check), false, false, false, 1, minute, status::queued, notice(11, 3),
       10 * minute, 2},
      {"check, sixth attempt", fail(check), false, false, false, 5, 0, status::failed, checkText, -1, 5},
      // The words alone are no check: the kind is.
      {"the words of a check", fail(checkText), false, false, false, 0, 0, status::failed, checkText, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e->state.Jobs.clear();
    int stops = 0;
    JobPtr j = activeJob("a", &stops);
    j->Retries = c.retries;
    j->RetryAt = 0;
    j->mutableRun().requeue = c.requeue;
    j->Phase = "Steady";
    j->Speed = j->Lanes = j->Target = j->Sources = 3;
    j->Done = 900;
    // 900 - 600 leaves 300 bytes that no tick has seen. settle adds them to received and also to
    // carry, from which the next tick puts them in the history.
    j->mutableRun().prev = 600;
    e->closing = c.closing;
    e->pacing.blocked = c.blockedAhead ? unixMillis(clock) + c.blockedAhead : 0;
    e->throughput.received = e->throughput.carry = 0;
    e->state.Limit = 0;  // the settled job is not started again here
    {
      std::lock_guard lk(e->mu);
      settle(*e, j, c.outcome, c.stopped);
    }
    EXPECT_EQ(j->Status, c.status);
    EXPECT_EQ(j->Error, c.error);
    EXPECT_EQ(j->RetryAt, c.retryIn < 0 ? 0 : unixMillis(clock) + c.retryIn);
    EXPECT_EQ(j->Retries, c.retriesAfter);
    EXPECT_FALSE(j->active());
    EXPECT_EQ(stops, 1) << "the stop function is released";
    EXPECT_FALSE(j->run().requeue);
    EXPECT_EQ(j->Ended, unixMillis(clock));
    EXPECT_EQ(j->Phase, "");
    EXPECT_EQ(j->Speed + j->Lanes + j->Target + j->Sources, 0);
    EXPECT_EQ(e->throughput.received, 300);
    EXPECT_EQ(e->throughput.carry, 300);
  }
  e->closing = false;
}

}  // namespace
}  // namespace marvolin

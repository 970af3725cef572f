// The speed limit as the network sees it: with small send buffers on the origin, what it has sent
// is close to what reached us, so sent minus counted bytes is what waits in our buffers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/transfer/engine_fixture.h"
#include "transfer/curl_loop.h"
#include "transfer/download.h"
#include "transfer/limit_budget.h"
#include "transfer/limiter.h"
#include "transfer/read_size.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1048576;
constexpr int kSendBuffer = 4096;

class LimitWireTest : public EngineFixture {
 protected:
  void limitTo(std::int64_t rate) {
    std::lock_guard lk(engine->mu);
    engine->state.RateLimit = rate;
    engine->limiter->set(rate);
  }

  // Downloads `path` with `connections` streams allowed until `counted` bytes were counted, then
  // stops. Returns the most that the origin had sent beyond what was counted, looked at every 5 ms,
  // and the most streams seen.
  std::pair<std::int64_t, int> runUntil(const std::string& path, std::int64_t counted, int connections = 64) {
    auto j = job(path);
    j->Automatic = false;
    Context ctx;
    std::thread runner([&] { download(*engine, ctx, j, connections); });
    int lanes = 0;
    std::int64_t ahead = 0;
    for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(5ms)) {
      std::lock_guard lk(engine->mu);
      lanes = std::max(lanes, j->Lanes);
      ahead = std::max(ahead, origin.served(path) - j->Done);
      if (j->Done >= counted) break;
    }
    ctx.stop(Error("paused"));
    runner.join();
    return {ahead, lanes};
  }
};

TEST_F(LimitWireTest, BytesOnTheWayStayWithinASecondOfTheLimit) {
  constexpr std::int64_t rate = 262144;
  limitTo(rate);
  origin.serve("/ranged.bin", Route{.body = content(64 * kMiB), .sendBuffer = kSendBuffer});
  origin.serve("/single.bin", Route{.body = content(64 * kMiB), .ranges = false, .sendBuffer = kSendBuffer});
  for (std::string path : {"/ranged.bin", "/single.bin"}) {
    auto [ahead, lanes] = runUntil(path, 2 * rate);
    EXPECT_LE(ahead, rate) << path;
    EXPECT_LE(lanes, streamsFed(rate)) << path;
  }
}

// What one connection of a download under a limit of `rate` may hold beyond what was counted: its
// receive buffer (the window, which the system doubles), what libcurl keeps of the read that found
// the transfer's ring full (no more than the receive buffer held), the ring, and the origin's
// send buffer (doubled too).
std::int64_t heldByOneStream(std::int64_t rate) {
  std::int64_t window = receiveWindow(rate, streamsFed(rate));  // as every range request asks
  LoopSettings loop;
  auto read = readSize(window, 0, loop.bufferSize, loop.bufferBudget);  // no fewer transfers run
  return 2 * window + 2 * window + static_cast<std::int64_t>(ringSize(read, true)) + 2 * kSendBuffer;
}

// Fast streams that the limit keeps waiting are paused and resumed many times a second: libcurl
// must not go on reading into a buffer of its own meanwhile.
TEST_F(LimitWireTest, FastPausedStreamsHoldNoMoreThanTheirWindows) {
  constexpr std::int64_t rate = 16 * kMiB;
  limitTo(rate);
  origin.serve("/fast.bin", Route{.body = content(256 * kMiB), .sendBuffer = kSendBuffer});
  constexpr int streams = 16;
  auto [ahead, lanes] = runUntil("/fast.bin", 4 * rate, streams);
  EXPECT_LE(ahead, streams * heldByOneStream(rate));
  EXPECT_EQ(lanes, streams);
}

// A limit set while 64 streams run fast (4 MiB/s each): the run drops to the streams the limit
// feeds, on connections sized for it. What the old streams read last is not booked on the limiter
// (64 reads at the new rate would hold the new streams back for half a minute): while they end,
// the limiter never has more than a second of the limit booked ahead. Once the old connections
// have gone with what was on its way to them (the origin answers no more requests than the limit
// feeds) and the new streams have counted a quarter of a second of the limit, the origin sends
// little more than what is counted.
TEST_F(LimitWireTest, ALimitSetDuringARunRestartsTheStreamsForIt) {
  constexpr std::int64_t rate = 65536;
  std::string file = dir / "large.bin";
  std::ofstream{file}.close();
  std::filesystem::resize_file(file, 1024 * kMiB);  // sparse: more than 64 streams move in the test
  origin.serve("/paced.bin", Route{.file = file, .pace = 4 * kMiB, .sendBuffer = kSendBuffer});
  auto j = job("/paced.bin");
  j->Automatic = false;
  Context ctx;
  std::thread runner([&] { download(*engine, ctx, j, 64); });
  bool allRan = waitFor(j, [](const Job& job) { return job.Lanes == 64; });
  limitTo(rate);
  std::int64_t droppedAt = 0, countedFrom = 0, sentFrom = 0, ahead = 0;
  Clock::duration booked{};
  bool dropped = waitFor(j, [&](const Job& job) {
    booked = std::max(booked, engine->limiter->book(0, Clock::now()));
    droppedAt = job.Done;
    return job.Lanes <= streamsFed(rate);
  });
  bool settled = waitFor(j, [&](const Job& job) {
    sentFrom = origin.served("/paced.bin");
    countedFrom = job.Done;
    return origin.answering() <= streamsFed(rate) && job.Done - droppedAt >= rate / 4;
  });
  int lanes = 64;
  waitFor(j, [&](const Job& job) {
    ahead = std::max(ahead, (origin.served("/paced.bin") - sentFrom) - (job.Done - countedFrom));
    lanes = job.Lanes;
    return job.Done - countedFrom >= 2 * rate;
  });
  ctx.stop(Error("paused"));
  runner.join();
  EXPECT_TRUE(allRan);
  EXPECT_TRUE(dropped);
  EXPECT_LE(booked, 1s);
  EXPECT_TRUE(settled);
  EXPECT_LE(lanes, streamsFed(rate));
  EXPECT_LE(ahead, rate);
}

}  // namespace
}  // namespace marvolin::test

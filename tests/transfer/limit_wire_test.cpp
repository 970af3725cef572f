// The speed limit as the network sees it: with small send buffers on the origin, what it has sent
// is close to what reached us, so sent minus counted bytes is what waits in our buffers.
#include <gtest/gtest.h>

#include <thread>

#include "tests/transfer/engine_fixture.h"
#include "transfer/download.h"
#include "transfer/limit_budget.h"
#include "transfer/limiter.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1048576;
constexpr int kSendBuffer = 4096;

class LimitWireTest : public EngineFixture {
 protected:
  void limitTo(std::int64_t rate) {
    engine->state.RateLimit = rate;
    engine->limit->set(rate);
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

// Fast streams that the limit keeps waiting are paused and resumed many times a second: libcurl
// must not go on reading into a buffer of its own meanwhile.
TEST_F(LimitWireTest, FastPausedStreamsHoldNoMoreThanTheirWindows) {
  constexpr std::int64_t rate = 16 * kMiB;
  limitTo(rate);
  origin.serve("/fast.bin", Route{.body = content(256 * kMiB), .sendBuffer = kSendBuffer});
  constexpr int streams = 16;
  auto [ahead, lanes] = runUntil("/fast.bin", 4 * rate, streams);
  // The system doubles a receive buffer that is set.
  EXPECT_LE(ahead, streams * 2 * receiveWindow(rate, streams));
  EXPECT_EQ(lanes, streams);
}

}  // namespace
}  // namespace marvolin::test

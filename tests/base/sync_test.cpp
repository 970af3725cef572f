#include "base/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace marvolin {
namespace {

using namespace std::chrono_literals;

TEST(WaitGroup, WaitsForEveryRunner) {
  WaitGroup wg;
  std::atomic<int> done = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    wg.add();
    threads.emplace_back([&] {
      ++done;
      wg.done();
    });
  }
  wg.wait();
  EXPECT_EQ(done, 8);
  for (auto& t : threads) t.join();
}

TEST(Semaphore, HandsOutTokensAndStopsWaiting) {
  Semaphore slots(2);
  Context ctx;
  EXPECT_TRUE(slots.acquire(ctx));
  EXPECT_TRUE(slots.tryAcquire());
  EXPECT_FALSE(slots.tryAcquire());
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    ctx.stop();
  });
  EXPECT_FALSE(slots.acquire(ctx));  // no token came; the context ended the wait
  stopper.join();
  Context root;
  EXPECT_FALSE(slots.acquire(root.childWithTimeout(20ms)));  // a deadline ends the wait too
  slots.release();
  EXPECT_EQ(slots.available(), 1);
}

TEST(Mailbox, HoldsOneValue) {
  Mailbox box;
  EXPECT_FALSE(box.takeFor(0ms));
  EXPECT_TRUE(box.offer());
  EXPECT_FALSE(box.offer());  // one pending request is enough; the second is dropped
  EXPECT_TRUE(box.takeFor(0ms));
  EXPECT_FALSE(box.takeFor(0ms));
  std::thread poster([&] { box.post(); });
  EXPECT_TRUE(box.takeFor(1h));
  poster.join();
}

}  // namespace
}  // namespace marvolin

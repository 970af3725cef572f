#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace marvolin {
namespace {

using namespace std::chrono_literals;

TEST(Context, StopReachesChildrenAndCallbacksOnce) {
  Context root;
  Context child = root.child();
  Context grandchild = child.child();
  int calls = 0;
  grandchild.onStop([&] { ++calls; });
  Error why("Paused by the user.");
  root.stop(why);
  root.stop(Error("second"));
  EXPECT_TRUE(child.stopped());
  EXPECT_TRUE(grandchild.stopped());
  EXPECT_EQ(grandchild.reason().text(), "Paused by the user.");
  EXPECT_EQ(calls, 1);
  int late = 0;
  grandchild.onStop([&] { ++late; });  // runs at once on a stopped context
  EXPECT_EQ(late, 1);
}

TEST(Context, ChildStopLeavesParentRunning) {
  Context root;
  Context child = root.child();
  child.stop();
  EXPECT_TRUE(child.stopped());
  EXPECT_FALSE(root.stopped());
  EXPECT_TRUE(root.reason().empty());
}

TEST(Context, RemovedCallbackDoesNotRun) {
  Context ctx;
  bool ran = false;
  auto id = ctx.onStop([&] { ran = true; });
  ctx.removeOnStop(id);
  ctx.stop();
  EXPECT_FALSE(ran);
}

TEST(Context, DeadlineStopsWithTimeoutError) {
  Context root;
  Context timed = root.childWithTimeout(20ms);
  EXPECT_FALSE(timed.sleepFor(10s));  // cut short by the deadline
  EXPECT_TRUE(timed.stopped());
  EXPECT_TRUE(is(timed.reason(), Context::deadlineExceeded()));
  EXPECT_FALSE(root.stopped());
  // The deadline stops the context by itself: its callbacks run although nobody asks.
  std::atomic<bool> fired = false;
  Context unwatched = root.childWithTimeout(10ms);
  unwatched.onStop([&] { fired = true; });
  for (int i = 0; i < 1000 && !fired; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fired);
  // A child inherits the earlier deadline of its parent.
  Context inner = root.childWithTimeout(1h).childWithTimeout(10h);
  EXPECT_LT(*inner.deadline(), Clock::now() + 2h);
}

TEST(Context, SleepEndsWhenStoppedFromAnotherThread) {
  Context ctx;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    ctx.stop();
  });
  EXPECT_FALSE(ctx.sleepFor(1h));
  stopper.join();
  Context fresh;
  EXPECT_TRUE(fresh.sleepFor(1ms));
}

TEST(Context, ChildrenGoneBeforeParentUnregister) {
  Context root;
  for (int i = 0; i < 1000; ++i) (void)root.child();  // each child removes its hook when it goes
  std::atomic<int> calls = 0;
  {
    Context kept = root.child();
    kept.onStop([&] { ++calls; });
    root.stop();
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace marvolin

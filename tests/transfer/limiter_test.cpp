#include "transfer/limiter.h"

#include <gtest/gtest.h>

#include <thread>

namespace marvolin {
namespace {

using std::chrono::milliseconds;

TEST(Limiter, FourStreamsWaitingAtOnceQueueOneBehindTheOther) {
  Limiter l;
  l.set(1048576);
  auto now = Clock::now();
  EXPECT_EQ(l.book(131072, now), milliseconds(125));
  EXPECT_EQ(l.book(131072, now), milliseconds(250));
  EXPECT_EQ(l.book(131072, now), milliseconds(375));
  EXPECT_EQ(l.book(131072, now), milliseconds(500));
}

TEST(Limiter, BookingTable) {
  struct Case {
    const char* name;
    std::int64_t rate;
    std::int64_t bytes;
    Clock::duration delay;
  };
  for (const Case& c : {Case{"unlimited", 0, 131072, Clock::duration::zero()},
                        Case{"negative is unlimited", -5, 131072, Clock::duration::zero()},
                        Case{"smallest limit", 16384, 131072, std::chrono::seconds(8)},
                        Case{"fractions of a nanosecond are cut", 3, 1,
                             std::chrono::nanoseconds(333333333)}}) {
    SCOPED_TRACE(c.name);
    Limiter l;
    l.set(c.rate);
    EXPECT_EQ(l.book(c.bytes, Clock::now()), c.delay);
  }
}

TEST(Limiter, TimeNobodyWaitedForIsNotCarriedOver) {
  Limiter l;
  l.set(1048576);
  auto now = Clock::now();
  l.book(131072, now);
  EXPECT_EQ(l.book(131072, now + std::chrono::seconds(10)), milliseconds(125));
}

TEST(Limiter, SetForgetsTheBooking) {
  Limiter l;
  l.set(16384);
  auto now = Clock::now();
  l.book(1048576, now);
  l.set(1048576);
  EXPECT_EQ(l.book(131072, now), milliseconds(125));
}

// Bytes of a connection made for another limit than the present one are not booked.
TEST(Limiter, BooksOnlyBytesMadeForThePresentLimit) {
  Limiter l;
  l.set(131072);
  auto now = Clock::now();
  EXPECT_EQ(l.book(131072, now, 0), milliseconds(0));
  EXPECT_EQ(l.book(131072, now, 1048576), milliseconds(0));
  EXPECT_EQ(l.book(131072, now, 131072), milliseconds(1000));
  EXPECT_EQ(l.book(131072, now, Limiter::kAnyLimit), milliseconds(2000));
}

TEST(Limiter, WaitReturnsAtOnceWhenUnlimitedOrTheDelayIsTiny) {
  Limiter l;
  Context ctx;
  EXPECT_TRUE(l.wait(ctx, 1 << 30));
  l.set(1LL << 40);
  EXPECT_TRUE(l.wait(ctx, 131072));
}

TEST(Limiter, APauseCutsTheWaitShort) {
  Limiter l;
  l.set(16384);
  Context ctx;
  std::thread pause([&] {
    std::this_thread::sleep_for(milliseconds(50));
    ctx.stop();
  });
  EXPECT_FALSE(l.wait(ctx, 131072));  // would otherwise sleep 8 s
  pause.join();
}

}  // namespace
}  // namespace marvolin

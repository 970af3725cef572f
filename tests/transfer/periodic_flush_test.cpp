#include "transfer/periodic_flush.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;

// The download's end must not wait for the next flush: stopping waits only for one under way.
TEST(PeriodicFlush, StopsAtOnceWhateverItsInterval) {
  test::TempDir dir;
  auto file = OutputFile::open(dir / "payload.part");
  ASSERT_TRUE(file);
  std::shared_ptr<OutputFile> shared = std::move(*file);
  ASSERT_TRUE(shared->writeAt(0, "bytes"));
  auto began = Clock::now();
  { PeriodicFlush flushing(shared, 1h); }
  EXPECT_LT(Clock::now() - began, 5s);
  {
    PeriodicFlush flushing(shared, 1ms);
    std::this_thread::sleep_for(50ms);
  }  // flushes while writes go on
  EXPECT_TRUE(shared->writeAt(5, " more"));
  EXPECT_TRUE(shared->flush());
}

}  // namespace
}  // namespace marvolin

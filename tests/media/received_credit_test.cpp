// The bytes a job received since the last tick go into the totals once, and never negatively.
#include <gtest/gtest.h>

#include "media/throughput.h"

namespace marvolin {
namespace {

struct CreditCase {
  std::int64_t done, prev, credited;
};

TEST(ReceivedCredit, OnlyBytesBeyondWhatTheTickSawCount) {
  for (CreditCase c : {CreditCase{500, 200, 300}, {200, 200, 0}, {0, 700, 0}, {1, 0, 1}}) {
    Throughput e;
    e.received = 10;
    e.carry = 20;
    Job job;
    job.Done = c.done;
    job.mutableRun().prev = c.prev;
    creditReceived(e, job);
    EXPECT_EQ(e.received, 10 + c.credited) << c.done << " after " << c.prev;
    EXPECT_EQ(e.carry, 20 + c.credited) << c.done << " after " << c.prev;
  }
}

}  // namespace
}  // namespace marvolin

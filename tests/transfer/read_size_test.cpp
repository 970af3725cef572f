#include "transfer/read_size.h"

#include <gtest/gtest.h>

#include <tuple>

namespace marvolin {
namespace {

constexpr std::int64_t kLargest = 131072;
constexpr std::int64_t kBudget = 2097152;

TEST(ReadSize, TransfersShareTheBudgetWithinTheSmallestAndLargestRead) {
  for (auto [window, running, size] :
       {std::tuple<std::int64_t, std::size_t, std::size_t>{0, 0, 131072}, {0, 15, 131072}, {0, 16, 123361},
        {0, 63, 32768}, {0, 5000, 1024}, {65536, 0, 16384}, {1048576, 0, 131072}, {1048576, 63, 32768},
        {2048, 0, 1024}, {2048, 5000, 1024}})
    EXPECT_EQ(readSize(window, running, kLargest, kBudget), size) << window << " " << running;
}

TEST(RingSize, HoldsThreeReadsAtLeastAndNoMoreUnderAWindow) {
  for (auto [read, windowed, size] :
       {std::tuple<std::size_t, bool, std::size_t>{131072, false, 524288}, {32768, false, 131072},
        {1024, false, 131072}, {16384, true, 49152}, {1024, true, 3072}})
    EXPECT_EQ(ringSize(read, windowed), size) << read << " " << windowed;
}

}  // namespace
}  // namespace marvolin

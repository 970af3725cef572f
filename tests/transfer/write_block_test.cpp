#include "transfer/write_block.h"

#include <gtest/gtest.h>

#include <tuple>

namespace marvolin {
namespace {

TEST(WriteNow, WritesUpToTheLastBlockBoundaryTheBytesReach) {
  constexpr std::int64_t kBlock = 65536;
  for (auto [pos, n, last, now] : {
           std::tuple<std::int64_t, std::size_t, bool, std::size_t>{0, 65536, false, 65536},
           {0, 100000, false, 65536},  // the rest waits for the next write
           {1000, 200000, false, 3 * 65536 - 1000},
           {kBlock - 10, 10, false, 10},  // ends on a boundary
           {1000, 5000, false, 5000},     // reaches none: all of them
           {1000, 100000, true, 100000},  // the end of the stretch: all of them
           {5 * kBlock, 0, false, 0},
       })
    EXPECT_EQ(writeNow(pos, n, last), now) << pos << " " << n << " " << last;
}

}  // namespace
}  // namespace marvolin

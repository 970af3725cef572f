#include "transfer/limit_budget.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(LimitBudget, StreamsGetAtLeastSixtyFourKiBPerSecondEach) {
  for (auto [rate, streams] : {std::pair<std::int64_t, int>{0, 64}, {-1, 64}, {16384, 1}, {65536, 1},
                               {131071, 1}, {131072, 2}, {1048576, 16}, {4194304, 64}, {1LL << 40, 64}})
    EXPECT_EQ(streamsFed(rate), streams) << rate;
}

TEST(LimitBudget, AWindowHoldsAnEighthOfASecondOfTheStreamsShare) {
  for (auto [rate, streams, window] :
       {std::tuple<std::int64_t, int, std::int64_t>{0, 1, 0}, {16384, 1, 8192}, {65536, 1, 8192},
        {1048576, 1, 131072}, {1048576, 16, 8192}, {33554432, 64, 65536}, {33554432, 0, 4194304}})
    EXPECT_EQ(receiveWindow(rate, streams), window) << rate << " " << streams;
}

}  // namespace
}  // namespace marvolin

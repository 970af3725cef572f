#include "transfer/parallel_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolin {
namespace {

constexpr std::int64_t MiB = 1048576;

struct OpeningCase {
  std::string name;
  std::int64_t size;
  bool automatic;
  bool boost;
  int connections;
  int remembered;  // the host's count in "Hosts"; 0 for none
  int ceiling, current, hold;
  bool seeking;
  std::string phase;
};

class OpeningTable : public testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningTable, StartsTheRun) {
  const OpeningCase& c = GetParam();
  Job job;
  job.Host = "example.com";
  job.Size = c.size;
  job.Automatic = c.automatic;
  State state;
  state.Boost = c.boost;
  if (c.remembered) state.Hosts["example.com"] = c.remembered;
  state.Hosts["other.example"] = 40;
  Opening o = openingOf(job, state, c.connections);
  EXPECT_EQ(o.tuner.ceiling, c.ceiling);
  EXPECT_EQ(o.tuner.current, c.current);
  EXPECT_EQ(o.tuner.hold, c.hold);
  EXPECT_EQ(o.tuner.seeking, c.seeking);
  EXPECT_EQ(std::string(o.phase), c.phase);
}

INSTANTIATE_TEST_SUITE_P(
    Opening, OpeningTable,
    testing::Values(
        OpeningCase{"TenMiBTuned", 10 * MiB, true, true, 64, 0, 10, 4, 0, false, "Measuring"},
        OpeningCase{"BelowTwoMiBIsOneStream", 2 * MiB - 1, true, true, 64, 0, 1, 1, 0, false, "Measuring"},
        OpeningCase{"TinyFixed", 1000, false, true, 64, 0, 1, 1, 0, false, "Fixed limit"},
        OpeningCase{"FixedSixteen", 1024 * MiB, false, true, 16, 0, 16, 16, 0, false, "Fixed limit"},
        OpeningCase{"LargeWithoutBoost", 256 * MiB, true, false, 64, 0, 64, 8, 0, false, "Measuring"},
        OpeningCase{"BoostFresh", 64 * MiB, true, true, 64, 0, 64, 16, 0, true, "Measuring"},
        OpeningCase{"BoostRemembered", 200 * MiB, true, true, 64, 24, 64, 24, 3, true, "Measuring"},
        OpeningCase{"BoostRememberedFew", 200 * MiB, true, true, 64, 5, 64, 8, 3, true, "Measuring"},
        OpeningCase{"BoostRememberedAboveLimit", 200 * MiB, true, true, 20, 48, 20, 20, 3, true, "Measuring"},
        OpeningCase{"JustBelowBoost", 64 * MiB - 1, true, true, 64, 24, 63, 4, 0, false, "Measuring"}),
    [](const auto& info) { return info.param.name; });

TEST(Opening, CountsOnlyWhatIsLeft) {
  Job job;
  job.Size = 300 * MiB;
  job.Done = 290 * MiB;
  job.Automatic = true;
  State state;
  Opening o = openingOf(job, state, 64);
  EXPECT_EQ(o.tuner.ceiling, 10);
  EXPECT_EQ(o.tuner.current, 4);
  EXPECT_FALSE(o.tuner.seeking);
}

// Under a speed limit no more streams start than the limit can feed at 64 KiB/s each.
TEST(Opening, StaysWithinWhatTheSpeedLimitFeeds) {
  Job job;
  job.Size = 1024 * MiB;
  State state;
  for (auto [rate, ceiling] : {std::pair<std::int64_t, int>{0, 64}, {65536, 1}, {262144, 4}, {MiB, 16},
                               {32 * MiB, 64}}) {
    state.RateLimit = rate;
    Opening o = openingOf(job, state, 64);
    EXPECT_EQ(o.tuner.ceiling, ceiling) << rate;
    EXPECT_EQ(o.tuner.current, ceiling) << rate;
    EXPECT_EQ(o.unlimitedCeiling, 64) << rate;
  }
}

TEST(FollowLimit, LowersTheCountAtOnceAndLetsItGrowAgain) {
  Tuner t;
  t.current = 32;
  t.ceiling = 64;
  t.from = 16;
  EXPECT_TRUE(followLimit(t, 64, 262144, false));
  EXPECT_EQ(t.current, 4);
  EXPECT_EQ(t.ceiling, 4);
  EXPECT_EQ(t.from, 0);
  EXPECT_FALSE(followLimit(t, 64, 0, false));
  EXPECT_EQ(t.current, 4);
  EXPECT_EQ(t.ceiling, 64);
}

// A fixed run has no probes to grow with: its count follows the limit both ways.
TEST(FollowLimit, AFixedRunTakesTheNewCeilingAsItsCount) {
  Tuner t;
  t.current = 64;
  t.ceiling = 64;
  for (auto [rate, count] : {std::pair<std::int64_t, int>{262144, 4}, {0, 64}, {1048576, 16}, {32 * MiB, 64}}) {
    followLimit(t, 64, rate, true);
    EXPECT_EQ(t.current, count) << rate;
    EXPECT_EQ(t.ceiling, count) << rate;
  }
}

std::vector<std::int64_t> bounds(const Job& job) {
  std::vector<std::int64_t> b;
  for (const Part& p : job.Parts) {
    EXPECT_EQ(p.Start, p.Pos);
    b.push_back(p.Start);
    b.push_back(p.End);
  }
  return b;
}

TEST(SplitFresh, EqualPartsWithTheRemainderLast) {
  Job job;
  job.Size = 10 * MiB + 3;
  job.Parts = {Part{0, 0, job.Size}};
  splitFresh(job, 4);
  std::int64_t q = job.Size / 4;
  EXPECT_EQ(bounds(job), (std::vector<std::int64_t>{0, q, q, 2 * q, 2 * q, 3 * q, 3 * q, job.Size}));
}

TEST(SplitFresh, LeavesAResumedRunAlone) {
  Job job;
  job.Size = 10 * MiB;
  job.Parts = {Part{0, 5, job.Size}};
  splitFresh(job, 4);
  ASSERT_EQ(job.Parts.size(), 1u);
  EXPECT_EQ(job.Parts[0].Pos, 5);
  job.Parts = {Part{0, 0, 5 * MiB}, Part{5 * MiB, 5 * MiB, 10 * MiB}};
  splitFresh(job, 4);
  EXPECT_EQ(job.Parts.size(), 2u);
}

}  // namespace
}  // namespace marvolin

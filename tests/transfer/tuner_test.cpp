#include "transfer/tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace marvolin {
namespace {

// One sample and the tuner's state right after it.
struct Step {
  double x;
  std::string phase;
  int current;
  int upper;
  int hold;
};

struct TunerCase {
  std::string name;
  Tuner start;
  std::vector<Step> steps;
};

Tuner normal(int current, int ceiling, int upper = 0, int hold = 0) {
  Tuner t;
  t.current = current;
  t.ceiling = ceiling;
  t.upper = upper;
  t.hold = hold;
  return t;
}

Tuner boost(int current, int ceiling, int hold = 0) {
  Tuner t = normal(current, ceiling, 0, hold);
  t.seeking = true;
  return t;
}

class TunerTable : public testing::TestWithParam<TunerCase> {};

TEST_P(TunerTable, FollowsTheSamples) {
  Tuner t = GetParam().start;
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& s = GetParam().steps[i];
    std::string phase = t.seeking ? t.seek(s.x) : t.sample(s.x);
    SCOPED_TRACE("sample " + std::to_string(i) + " of " + std::to_string(s.x));
    EXPECT_EQ(phase, s.phase);
    EXPECT_EQ(t.current, s.current);
    EXPECT_EQ(t.upper, s.upper);
    EXPECT_EQ(t.hold, s.hold);
  }
}

const double nan = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Tuner, TunerTable,
    testing::Values(
        // A probe to 8 gains only 7 %: back to 4, 5 samples at rest, then a probe halfway to 8.
        TunerCase{"NormalProbeThatDoesNotPay", normal(4, 64),
                  {{100, "Scaling up", 8, 0, 0},
                   {107, "Steady", 4, 8, 5},
                   {107, "Steady", 4, 8, 4},
                   {107, "Steady", 4, 8, 3},
                   {107, "Steady", 4, 8, 2},
                   {107, "Steady", 4, 8, 1},
                   {107, "Steady", 4, 8, 0},
                   {107, "Scaling up", 6, 8, 0}}},
        // A probe that gains 8 % or more is kept and the next one opens at once.
        TunerCase{"NormalProbeThatPays", normal(4, 64),
                  {{100, "Scaling up", 8, 0, 0}, {108, "Scaling up", 16, 0, 0}}},
        // 40 with 44 given up: the step to 42 is below 40 / 4, so the tuner rests with upper cleared.
        TunerCase{"NormalStepTooSmall", normal(40, 64, 44), {{100, "Steady", 40, 0, 20}}},
        TunerCase{"NormalAtCeiling", normal(8, 8, 0, 1),
                  {{100, "Steady", 8, 0, 0}, {100, "At limit", 8, 0, 20}}},
        // Nothing arrived: nothing changes, also in the middle of a probe.
        TunerCase{"NormalNoData", normal(4, 64),
                  {{0, "Waiting for data", 4, 0, 0},
                   {100, "Scaling up", 8, 0, 0},
                   {0, "Waiting for data", 8, 0, 0},
                   {nan, "Waiting for data", 8, 0, 0},
                   {-1, "Waiting for data", 8, 0, 0},
                   {120, "Scaling up", 16, 0, 0}}},
        // 100 at 16, then 90 and 84 at 32: the best, 90, is at least 0.85 x 100, so 32 is kept
        // and the probe to 64 opens at once.
        TunerCase{"BoostProbeKept", boost(16, 64),
                  {{100, "Scaling up", 32, 0, 0},
                   {90, "Scaling up", 32, 0, 0},
                   {84, "Scaling up", 64, 0, 0}}},
        TunerCase{"BoostProbeGivenUp", boost(16, 64),
                  {{100, "Scaling up", 32, 0, 0}, {80, "Scaling up", 32, 0, 0}, {70, "Steady", 16, 32, 8}}},
        TunerCase{"BoostNoDataInProbe", boost(16, 64),
                  {{100, "Scaling up", 32, 0, 0}, {0, "Waiting for data", 32, 0, 0},
                   {95, "Scaling up", 32, 0, 0}, {95, "Scaling up", 64, 0, 0}}},
        // A remembered count holds three samples before the first probe.
        TunerCase{"BoostRememberedHold", boost(24, 64, 3),
                  {{100, "Steady", 24, 0, 2}, {100, "Steady", 24, 0, 1}, {100, "Steady", 24, 0, 0},
                   {100, "Scaling up", 48, 0, 0}}},
        TunerCase{"BoostAtCeiling", boost(64, 64), {{100, "At limit", 64, 0, 30}}}),
    [](const auto& info) { return info.param.name; });

TEST(Tuner, BoostProbeYardstickIsTheMeanOfTheLastTwoAcceptedRates) {
  Tuner t = boost(8, 64, 1);
  t.seek(100);  // resting: last 100
  t.seek(120);  // last 120, before 100: the probe to 16 is judged against 110
  EXPECT_EQ(t.current, 16);
  EXPECT_DOUBLE_EQ(t.base, 110);
}

TEST(Tuner, BoostRemembersTheCountOfTheBestSample) {
  Tuner t = boost(16, 64);
  for (double x : {100.0, 150.0, 140.0, 130.0}) t.seek(x);
  EXPECT_DOUBLE_EQ(t.peak, 150);
  EXPECT_EQ(t.peakCount, 32);
}

TEST(Tuner, HalvingAfterAFailure) {
  struct Case {
    int current, after;
  };
  for (Case c : {Case{16, 8}, Case{5, 2}, Case{1, 1}}) {
    Tuner t = normal(c.current, 64, 32);
    t.from = 4;
    t.halve();
    EXPECT_EQ(t.current, c.after);
    EXPECT_EQ(t.from, 0);
    EXPECT_EQ(t.upper, 0);
    EXPECT_EQ(t.hold, 10);
  }
}

}  // namespace
}  // namespace marvolin

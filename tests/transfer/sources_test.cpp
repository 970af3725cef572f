/*
 * Tests how a job chooses the source for its next stream, how it books the end of a stream, and
 * how failures are worded and told apart. jobWith turns short table rows into a job; pick reads
 * the rates and stream counts set there, while account changes one source and the job's count of
 * them. The error tests then check that a failure's kind and identity survive wrapping, and that a
 * failure of the work file is told from one of the source.
 */
#include "transfer/sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/errors.h"
#include "transfer/parallel_errors.h"

namespace marvolin {
namespace {

constexpr double MiB = 1048576;

// Rows are filled by position, so the field order matters: {20 * MiB, 0, true} is a dead source
// with no streams. A rate of 0 means not measured yet.
struct Src {
  double rate;
  int active;
  bool dead = false;
};

struct PickCase {
  std::string name;
  std::vector<Src> sources;  // the first is the primary
  int chosen;                // index of the source chosen; -1 for none
};

Job jobWith(const std::vector<Src>& sources) {
  Job job;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto o = std::make_shared<Origin>();
    o->url = "https://mirror" + std::to_string(i) + ".example/f";
    o->primary = i == 0;
    o->rate = sources[i].rate;
    o->active = sources[i].active;
    o->dead = sources[i].dead;
    job.mutableRun().sources.push_back(o);
  }
  // account lowers this count when it drops a source, so it has to start equal to the length of
  // the list.
  job.Sources = static_cast<int>(sources.size());
  return job;
}

class PickTable : public testing::TestWithParam<PickCase> {};

TEST_P(PickTable, ChoosesTheSource) {
  Job job = jobWith(GetParam().sources);
  auto o = pick(job);
  if (GetParam().chosen < 0) {
    EXPECT_EQ(o, nullptr);
  } else {
    // Compares pointers: pick must hand out the job's own source, since a copy would not share its
    // stream count.
    EXPECT_EQ(o, job.run().sources.at(GetParam().chosen));
  }
}

// A source scores its rate over its streams plus one. The other rows are exceptions: 2 against 10
// gets nothing, though 2 / (0 + 1) beats 10 / (8 + 1). An unmeasured source is scored at the best
// known rate, 10 / (0 + 1) against 10 / (1 + 1), but an unmeasured mirror with two streams is
// passed over, though 10 / 3 beats 10 / 9.
INSTANTIATE_TEST_SUITE_P(
    Pick, PickTable,
    testing::Values(PickCase{"NoSources", {}, -1},
                    // 5 / (1 + 1) beats 10 / (4 + 1).
                    PickCase{"SlowerMirrorWithFewerStreams", {{10 * MiB, 4}, {5 * MiB, 1}}, 1},
                    // 5 / (2 + 1) loses to 10 / (4 + 1).
                    PickCase{"SlowerMirrorWithMoreStreams", {{10 * MiB, 4}, {5 * MiB, 2}}, 0},
                    PickCase{"QuarterAsFastGetsNone", {{10 * MiB, 8}, {2 * MiB, 0}}, 0},
                    PickCase{"UnmeasuredCountsAsTheBest", {{10 * MiB, 1}, {0, 0}}, 1},
                    PickCase{"UnmeasuredMirrorGetsTwoStreams", {{10 * MiB, 8}, {0, 2}}, 0},
                    PickCase{"UnmeasuredPrimaryHasNoCap", {{0, 5}, {0, 2}}, 0},
                    PickCase{"EarlierWinsATie", {{0, 0}, {0, 0}}, 0},
                    PickCase{"DeadMirrorIsSkipped", {{10 * MiB, 6}, {20 * MiB, 0, true}}, 0},
                    PickCase{"FasterMirror", {{MiB, 1}, {10 * MiB, 3}}, 1}),
    [](const auto& info) { return info.param.name; });

struct AccountCase {
  std::string name;
  bool primary;
  int failsBefore;
  Result<> outcome;
  bool stopped;
  bool mirrorError;  // the stream reports errMirror
  int failsAfter;
  bool dead;
};

class AccountTable : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountTable, CountsTheOutcome) {
  const AccountCase& c = GetParam();
  // Two sources with one stream each: the ended stream must bring active to 0, and a dropped
  // mirror must bring Sources from 2 to 1.
  Job job = jobWith({{0, 1}, {0, 1}});
  Origin& o = c.primary ? *job.run().sources[0] : *job.run().sources[1];
  o.fails = c.failsBefore;
  Result<> r = account(job, o, 0, 1, c.outcome, c.stopped);
  EXPECT_EQ(o.active, 0);
  EXPECT_EQ(o.fails, c.failsAfter);
  EXPECT_EQ(o.dead, c.dead);
  EXPECT_EQ(job.Sources, c.dead ? 1 : 2);
  if (c.outcome) {
    EXPECT_TRUE(r.has_value());
  } else if (c.mirrorError) {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(is(r.error(), errMirror));
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.outcome.error().text());
    EXPECT_FALSE(is(r.error(), errMirror));
  }
}

const Error refused("Source returned HTTP 403. Check access or try a fresh link.");
// Marked as a failure of the local work file, so account must not hold it against the mirror that
// was sending.
const Error diskFull = workFileFailure(Error("write /tmp/x: no space left on device"));

// Only a mirror's own failures count: 2 + 1 = 3 drops it, and a changed file or missing range
// support drops it at the first. The primary, a slow stream, a stopped one and a work file failure
// leave the count alone and pass the error on without errMirror.
INSTANTIATE_TEST_SUITE_P(
    Account, AccountTable,
    testing::Values(AccountCase{"SuccessClearsFails", false, 2, {}, false, false, 0, false},
                    AccountCase{"MirrorFailureMoves", false, 0, fail(refused), false, true, 1, false},
                    AccountCase{"ThirdMirrorFailureDrops", false, 2, fail(refused), false, true, 3, true},
                    AccountCase{"ChangedMirrorDropsAtOnce", false, 0, fail(errChanged), false, true, 1, true},
                    AccountCase{"NoRangesMirrorDropsAtOnce", false, 0, fail(errNoRanges), false, true, 1,
                                true},
                    AccountCase{"PrimaryFailureStays", true, 0, fail(refused), false, false, 0, false},
                    AccountCase{"SlowMirrorStays", false, 0, fail(errSlow), false, false, 0, false},
                    AccountCase{"StoppedStays", false, 0, fail(refused), true, false, 0, false},
                    AccountCase{"WorkFileFailureStays", false, 0, fail(diskFull), false, false, 0, false}),
    [](const auto& info) { return info.param.name; });

// A full disk reads the same wherever it was found: one sentence, then the file system's words.
TEST(FailureText, AFullDiskIsToldInOneSentenceBeforeTheFileSystemsWords) {
  Error write = Error("write /d/payload.part: no space left on device").withKind(ErrorKind::diskFull);
  const std::string sentence = "Not enough disk space. Free some space and retry.";
  EXPECT_EQ(failureText(write), sentence + " write /d/payload.part: no space left on device");
  EXPECT_EQ(failureText(workFileFailure(write)), failureText(write)) << "a failed range keeps the kind";
  // The wrapper's own sentence gives way to the disk sentence, so the user is not told two stories
  // about one failure.
  EXPECT_EQ(failureText(Error::wrap("Cannot save to the download folder. " + write.text(), write)),
            failureText(write));
  EXPECT_EQ(failureText(diskFullError()), sentence);
  EXPECT_EQ(failureText(refused), refused.text());
}

// The decisions on a failed range or mirror look for these kinds anywhere in the wrap chain.
TEST(SharedErrors, EachIsOfItsOwnKindThroughWraps) {
  const std::pair<const Error*, ErrorKind> cases[] = {
      {&errStalled, ErrorKind::stalled}, {&errNoRanges, ErrorKind::noRanges},
      {&errChanged, ErrorKind::changed}, {&errSlow, ErrorKind::slow},
      {&errMirror, ErrorKind::mirror},
  };
  for (const auto& [err, kind] : cases) {
    Error wrapped = Error::wrap("Range 3 failed.", *err);
    // The match must be the cause inside the wrapper, not the wrapper itself.
    EXPECT_EQ(ofKind(wrapped, kind), wrapped.cause()) << err->text();
    EXPECT_TRUE(is(wrapped, *err)) << "identity still holds";
    for (const auto& [other, otherKind] : cases)
      if (other != err) EXPECT_FALSE(ofKind(wrapped, otherKind)) << err->text();
  }
  EXPECT_TRUE(isWorkFileFailure(workFileFailure(Error("write /tmp/x: input/output error"))));
  // The same words without the mark do not count: the test is on what the error carries, not on
  // its text.
  EXPECT_FALSE(isWorkFileFailure(Error("write /tmp/x: input/output error")));
}

TEST(Account, MeasuresStreamsThatRanLongEnough) {
  struct Case {
    const char* name;
    double rateBefore;
    std::int64_t moved;
    double seconds;
    double rateAfter;
  };
  // A new sample moves the rate a third of the way: 1500 / 1 against 3000 gives 2500. The first
  // one, 3000 / 1.5 = 2000, is taken whole. A run of 0.2 s or one that moved no bytes leaves the
  // old rate.
  for (const Case& c : {Case{"first measurement", 0, 3000, 1.5, 2000},
                        Case{"smoothed", 3000, 1500, 1, 2500},
                        Case{"too short to tell", 3000, 1500, 0.2, 3000},
                        Case{"nothing moved", 3000, 0, 5, 3000}}) {
    SCOPED_TRACE(c.name);
    Job job = jobWith({{c.rateBefore, 1}});
    ASSERT_TRUE(account(job, *job.run().sources[0], c.moved, c.seconds, {}, false).has_value());
    EXPECT_DOUBLE_EQ(job.run().sources[0]->rate, c.rateAfter);
  }
}

}  // namespace
}  // namespace marvolin

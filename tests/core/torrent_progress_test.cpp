#include "engine/torrent_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/torrent_args.h"

namespace marvolin {
namespace {

struct SummaryCase {
  std::string line;
  bool matches;
  std::int64_t done, total;
  int connections;
};

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, ReadsTheFirstSummaryOfTheLine) {
  const SummaryCase& c = GetParam();
  auto s = parseSummary(c.line);
  ASSERT_EQ(s.has_value(), c.matches) << c.line;
  if (!s) return;
  EXPECT_EQ(s->done, c.done) << c.line;
  EXPECT_EQ(s->total, c.total) << c.line;
  EXPECT_EQ(s->connections, c.connections) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SummaryTest,
    testing::Values(
        SummaryCase{"[#060502 557056B/3145851B(17%) CN:1 SD:0 DL:523057B ETA:4s]", true, 557056, 3145851, 1},
        SummaryCase{"[#a001cb 0B/0B CN:1 SD:0 DL:0B]", true, 0, 0, 1},
        SummaryCase{"[#a001cb 333B/333B(100%) CN:1 SD:1]", true, 333, 333, 1},
        SummaryCase{"[#060502 SEED(0.0) CN:0 SD:0]", false, 0, 0, 0},
        // The "B" and the percentage are optional; without " CN:" there are no connections.
        SummaryCase{"[#x_1 10/20]", true, 10, 20, 0}, SummaryCase{"[#x 10B/20(50%)]", true, 10, 20, 0},
        SummaryCase{"[#x 10/20B CN:7]", true, 10, 20, 7},
        // A broken percentage is not part of the match, and the connections must follow it at once.
        SummaryCase{"[#x 10/20(50 CN:3]", true, 10, 20, 0},
        SummaryCase{"[#x 10/20 SD:0 CN:3]", true, 10, 20, 0},
        SummaryCase{"[#x 10/20(50%)CN:3]", true, 10, 20, 0}, SummaryCase{"[#x 10/20 CN:]", true, 10, 20, 0},
        // Text around the summary, and the first of two summaries.
        SummaryCase{"*** Download Progress Summary [#ab 1/2 CN:1] [#cd 3/4 CN:2]", true, 1, 2, 1},
        // A start that fails to match gives way to a later one.
        SummaryCase{"[#bad [# 1/2] [#ok 5/6]", true, 5, 6, 0}, SummaryCase{"[#[#ok 5/6]", true, 5, 6, 0},
        // Numbers too large to read count as 0.
        SummaryCase{"[#x 99999999999999999999/100 CN:99999999999]", true, 0, 100, 0},
        SummaryCase{"[#x 5/99999999999999999999]", true, 5, 0, 0}, SummaryCase{"[#x -5/10]", false, 0, 0, 0},
        SummaryCase{"[#x 5/-10]", false, 0, 0, 0}, SummaryCase{"[# 5/10]", false, 0, 0, 0},
        SummaryCase{"[#x  5/10]", false, 0, 0, 0}, SummaryCase{"[#x 5 /10]", false, 0, 0, 0},
        SummaryCase{"[#é 5/10]", false, 0, 0, 0}, SummaryCase{"", false, 0, 0, 0},
        SummaryCase{"09:40:01 [WARN] Exception caught: No space left on device", false, 0, 0, 0}));

Job jobOf(std::string url, std::int64_t size = 0, std::int64_t done = 0) {
  Job j;
  j.URL = std::move(url);
  j.Size = size;
  j.Done = done;
  j.Phase = "Finding peers";
  return j;
}

TEST(ApplySummary, AMagnetFindsPeersUntilItsTotalPassesFourMebibytes) {
  Job j = jobOf("MAGNET:?xt=urn:btih:0123");
  applySummary(j, {0, 0, 1});
  EXPECT_EQ(j.Size, 0);
  EXPECT_EQ(j.Phase, "Finding peers");
  applySummary(j, {333, 333, 1});
  applySummary(j, {1064960, 3145851, 2});
  EXPECT_EQ(j.Size, 3145851);
  EXPECT_EQ(j.Done, 1064960);
  EXPECT_EQ(j.Lanes, 2);
  EXPECT_EQ(j.Phase, "Finding peers");
  applySummary(j, {1064960, 4194304, 2});
  EXPECT_EQ(j.Phase, "Finding peers");
  applySummary(j, {1064960, 4194305, 2});
  EXPECT_EQ(j.Phase, "Downloading torrent");
}

TEST(ApplySummary, ATorrentFileDownloadsFromTheFirstLine) {
  Job j = jobOf("http://127.0.0.1/a.torrent");
  applySummary(j, {0, 0, 0});
  EXPECT_EQ(j.Phase, "Downloading torrent");
}

// Lines that lie: neither Size nor Done ever goes down, and Done never passes the total it came with.
TEST(ApplySummary, ALyingLineNeitherShrinksNorOvershoots) {
  Job j = jobOf("http://127.0.0.1/a.torrent", 1000, 600);
  applySummary(j, {900, 999, 3});
  EXPECT_EQ(j.Size, 1000);
  EXPECT_EQ(j.Done, 600);
  EXPECT_EQ(j.Lanes, 3);
  applySummary(j, {100, 1000, 0});
  EXPECT_EQ(j.Done, 600);
  EXPECT_EQ(j.Lanes, 0);
  applySummary(j, {5000, 1200, 1});
  EXPECT_EQ(j.Size, 1200);
  EXPECT_EQ(j.Done, 1200);
  applySummary(j, {0, 0, 1});  // a number that did not parse
  EXPECT_EQ(j.Size, 1200);
  EXPECT_EQ(j.Done, 1200);
}

TEST(Aria2Arguments, FollowTheFixedOrderWithTheLimitOnlyWhenSet) {
  std::vector<std::string> base = {"--no-conf",
                                   "--dir",
                                   "/w/out",
                                   "--seed-time=0",
                                   "--summary-interval=1",
                                   "--console-log-level=warn",
                                   "--human-readable=false",
                                   "--enable-color=false",
                                   "--file-allocation=none",
                                   "--continue=true",
                                   "--follow-torrent=mem",
                                   "--bt-save-metadata=false",
                                   "--bt-stop-timeout=600",
                                   "--max-overall-upload-limit=256K",
                                   "--auto-file-renaming=false",
                                   "--allow-overwrite=true"};
  auto unlimited = aria2Arguments("/w/out", 0, "magnet:?xt=urn:btih:1");
  auto want = base;
  want.push_back("magnet:?xt=urn:btih:1");
  EXPECT_EQ(unlimited, want);
  EXPECT_EQ(unlimited.size(), 17u);

  auto limited = aria2Arguments("/w/out", 1048576, "http://h/a.torrent");
  want = base;
  want.push_back("--max-overall-download-limit=1048576");
  want.push_back("http://h/a.torrent");
  EXPECT_EQ(limited, want);
  EXPECT_EQ(limited.size(), 18u);
}

}  // namespace
}  // namespace marvolin

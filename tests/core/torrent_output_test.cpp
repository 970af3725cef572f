// The torrent runner against a stand-in for aria2c, for what the real one cannot be made to do:
// lie in its summary lines, print a line of over 1 MiB (3 MiB, so that the stand-in is still
// writing when the reading stops), report a full disk on demand, or show its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/torrent_job.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

const char* const notDownloaded =
    "Torrent could not be downloaded. Check the link and that peers are available.";

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TorrentOutputTest : public ::testing::Test {
 protected:
  TorrentOutputTest() {
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    fs::create_directories(tools);
    ::setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
    job->ID = "0123456789abcdef01234567";
    job->URL = "http://127.0.0.1:9/a.torrent";
    job->Name = "a";
    job->Mode = mode::torrent;
    job->Status = status::running;
    job->Size = 10;
  }
  ~TorrentOutputTest() override { ::setenv("PATH", oldPath.c_str(), 1); }

  // An aria2c that records where it ran and its arguments, then runs `body`.
  void fakeAria2(const std::string& body) {
    std::string script = tools + "/aria2c";
    std::ofstream(script) << "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" << calls << "'\n"
                          << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string out() const { return e->jobDir(job->ID) + "/out"; }
  Result<> run() {
    fs::create_directories(e->jobDir(job->ID));
    return torrent(*e, Context(), job);
  }

  test::TempDir dir;
  std::string tools = dir / "tools";
  std::string calls = dir / "calls";
  std::string oldPath;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  JobPtr job = std::make_shared<Job>();
};

struct OutputCase {
  std::string name, body;
  std::string error;  // "" for success
  std::int64_t size, done;
  int lanes;
};

class TorrentOutputCases : public TorrentOutputTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(TorrentOutputCases, EndWithAClearSentenceAndNeverShrinkTheSize) {
  const OutputCase& c = GetParam();
  fakeAria2(c.body);
  auto r = run();
  if (c.error.empty()) {
    EXPECT_TRUE(r) << r.error().text();
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  EXPECT_EQ(job->Size, c.size);
  EXPECT_EQ(job->Done, c.done);
  EXPECT_EQ(job->Lanes, c.lanes);
  EXPECT_EQ(job->Protocol, "BitTorrent");
}

const std::string longLine = "i=0; while [ $i -lt 3000 ]; do printf '%1024s' x; i=$((i+1)); done; echo";

INSTANTIATE_TEST_SUITE_P(
    Lines, TorrentOutputCases,
    testing::Values(
        OutputCase{"LyingTotals",
                   "echo '[#a 100B/1000B(10%) CN:2]'; echo '[#a 900B/999B CN:1]';"
                   "echo '[#a 99999999999999999999B/1000B CN:3]'; echo '[#a 5/x]'; exit 7",
                   notDownloaded, 1000, 100, 0},
        // aria2c ignores a broken pipe: left alone it would download on, unseen.
        OutputCase{"ALineOverOneMebibyte",
                   "trap '' PIPE; echo '[#a 100/1000 CN:2]'; " + longLine +
                       "; echo '[#a 500/1000]'; sleep 30; echo data > a.bin; exit 0",
                   notDownloaded, 1000, 100, 0},
        OutputCase{
            "NoSpaceLeft",
            "echo '[#a 4/20]'; echo 'Exception: [AbstractDiskWriter.cc:453] errNum=28 errorCode=9 Failed to "
            "write into the file /o/a, cause: No Space Left on device'; exit 9",
            "Not enough disk space. Free some space and retry.", 20, 4, 0},
        OutputCase{"NoSpaceButSuccess", "echo 'no space left, said twice'; echo data > a.bin; exit 0", "", 5,
                   5, 0},
        OutputCase{"NothingButControlFiles",
                   "echo c > a.bin.aria2; echo t > b.torrent; mkdir x.aria2; exit 0",
                   "The torrent finished without any files.", 10, 0, 0}),
    [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST_F(TorrentOutputTest, Aria2cRunsInOutWithTheSpeedLimitOfTheRunsStart) {
  fakeAria2("exit 3");
  e->state.RateLimit = 65536;
  EXPECT_FALSE(run());
  auto args = linesOf(calls);
  ASSERT_EQ(args.size(), 19u);
  EXPECT_EQ(fs::canonical(args[0]), fs::canonical(out()));
  EXPECT_EQ(args[2], "--dir");
  EXPECT_EQ(args[3], out());
  EXPECT_EQ(args[17], "--max-overall-download-limit=65536");
  EXPECT_EQ(args[18], job->URL);
}

// The link is aria2c's last argument: one that would read as an option never reaches it.
TEST_F(TorrentOutputTest, ALinkThatIsNeitherAWebLinkNorAMagnetNeverReachesAria2c) {
  fakeAria2("exit 0");
  for (const char* link : {"--on-download-complete=/bin/true", "-i/etc/passwd", "file:///etc/passwd", ""}) {
    job->URL = link;
    auto r = run();
    ASSERT_FALSE(r) << link;
    EXPECT_EQ(r.error().text(), notDownloaded) << link;
    EXPECT_FALSE(fs::exists(calls)) << link;
  }
}

TEST_F(TorrentOutputTest, WithoutAria2cTheJobSaysWhatItNeeds) {
  ::setenv("PATH", tools.c_str(), 1);
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Torrent and magnet links need aria2. See Settings → Tools, then retry.");
  EXPECT_FALSE(fs::exists(out()));
}

}  // namespace
}  // namespace marvolin

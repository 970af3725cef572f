// What the real yt-dlp cannot be made to do here, played by a small script of ours that takes its
// place on the search path and picks its behaviour by the link it is given: a site that wants
// proof of a real viewer, a line over 1 MiB, a tool that never ends, output that points elsewhere.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "media/tool_options.h"
#include "media/tools.h"
#include "media/video.h"
#include "media/video_failure.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/programs.h"
#include "platform/system.h"
#include "tests/media/tool_on_path.h"
#include "tests/support/processes.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

const char* const fakeTool = R"(#!/bin/sh
for last; do :; done
if [ "$1" = --version ]; then
  echo asked >> "${0%/yt-dlp}/versions.txt"
  if [ "${0%/old/yt-dlp}" = "$0" ]; then echo 2099.01.01; else echo 2023.03.04; fi
  exit 0
fi
if [ "$1" = --help ]; then
  echo asked >> "${0%/yt-dlp}/helps.txt"
  echo "  --js-runtimes RUNTIMES   offered by this one"
  [ "${0%/old/yt-dlp}" = "$0" ] && echo "  --no-plugin-dirs         and this, unless it is the old one"
  exit 0
fi
printf '%s\n' "$@" > args.txt
if [ -f session-cookies.txt ]; then stat -c %a session-cookies.txt > cookie-mode.txt; fi
case "$last" in
  */notabot) echo "ERROR: [youtube] x: Sign in to confirm you're not a bot" >&2; exit 1 ;;
  */limited) echo "ERROR: HTTP Error 429: Too Many Requests"; echo "ERROR: something else"; exit 1 ;;
  */hang) sleep 1000 & echo $! > hang.pid; wait ;;
  */nofile) echo "NAME clip.mp4" ;;
  */piecelost) echo "ERROR:"; echo "[download] Got error: HTTP Error 404: Not Found. Giving up after 10 retries"
    echo "ERROR: Unable to download video: [Errno 2] No such file or directory: 'clip.mp4.part-Frag1'"; exit 1 ;;
  */garbage) head -c 3000 /dev/urandom; echo; echo "FILE" ;;
  */longline) echo x > clip.mp4; head -c 1100000 /dev/zero | tr '\0' a; echo; echo "FILE $PWD/clip.mp4" ;;
  */outside) echo "FILE /etc/passwd" ;;
  */link) ln -s /etc/passwd link.mp4; echo "FILE $PWD/link.mp4" ;;
  */folder) mkdir -p sub.mp4; echo "FILE $PWD/sub.mp4" ;;
  */good) ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=1 clip.mp4
    echo "NAME /x/clip.mp4"; echo "FILE $PWD/clip.mp4" ;;
esac
)";

const auto* const fakeOnPath = ::testing::AddGlobalTestEnvironment(new test::ToolOnPath(fakeTool));

const std::string unavailable =
    "Video unavailable. Check the link, quality and installed tools. Private, protected or expired media may be "
    "inaccessible.";

class FakeToolTest : public ::testing::Test {
 protected:
  FakeToolTest() {
    e->state.Boost = false;
    // Lookups are paced on the engine's clock; here it runs a hundred times faster than the real one.
    e->now = [start = WallClock::now(), real = Clock::now()] {
      return start + std::chrono::duration_cast<WallClock::duration>((Clock::now() - real) * 100);
    };
  }
  JobPtr videoJob(const std::string& behaviour) {
    JobPtr j = test::queueJob(*e, "0123456789abcdef0123456" + std::to_string(e->state.Jobs.size()),
                              status::running);
    j->Mode = mode::video;
    j->URL = "http://127.0.0.1:9/" + behaviour;
    fs::create_directories(e->jobDir(j->ID));
    return j;
  }
  std::string workFile(const JobPtr& j, const std::string& name) { return e->jobDir(j->ID) + "/" + name; }
  std::string runText(const JobPtr& j, const Context& ctx = Context()) {
    auto r = video(*e, ctx, j, 8);
    return r ? "" : r.error().text();
  }
  std::vector<std::string> argsSeen(const JobPtr& j) {
    std::vector<std::string> args;
    std::ifstream in(workFile(j, "args.txt"));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
};

TEST_F(FakeToolTest, EachBadEndGetsItsSentenceAndPlacesNothing) {
  struct Case {
    std::string behaviour, message;
  } cases[] = {
      {"limited", "The video site is limiting requests (HTTP 429). Wait before retrying."},
      {"nofile", unavailable},
      // The tool gave up on a piece of a playlist, then failed over its own piece file (seen under
      // load) instead of saying the piece was not found.
      {"piecelost", "Part of this video could not be downloaded from the site. Retry later, or try another quality."},
      {"garbage", unavailable},
      {"longline", unavailable},
      {"outside", "Video output is outside the transfer folder."},
      {"link", "Video output missing or outside the transfer folder."},
      {"folder", "Video output missing or outside the transfer folder."},
  };
  for (const auto& c : cases) {
    auto j = videoJob(c.behaviour);
    EXPECT_EQ(runText(j), c.message) << c.behaviour;
    EXPECT_TRUE(j->Dir.empty()) << c.behaviour;
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), ".vorn") << "nothing placed in the download folder";
}

TEST_F(FakeToolTest, AGoodRunIsPlacedUnderItsOwnName) {
  auto j = videoJob("good");
  j->mutableRun().cookies = "# Netscape HTTP Cookie File\n";
  e->state.RateLimit = 250000;
  EXPECT_EQ(runText(j), "");
  EXPECT_EQ(j->Name, "clip.mp4");
  EXPECT_EQ(j->Dir, dir.path());
  EXPECT_TRUE(fs::exists(dir / "clip.mp4"));
}

TEST_F(FakeToolTest, TheCookieFileExistsOnlyDuringTheRunAndTheListEndsWithTheLink) {
  auto j = videoJob("limited");
  j->mutableRun().cookies = "# Netscape HTTP Cookie File\n";
  e->state.RateLimit = 250000;
  runText(j);
  auto args = argsSeen(j);
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()),
            (std::vector<std::string>{"--", "http://127.0.0.1:9/limited"}));
  auto at = [&](const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
  };
  EXPECT_EQ(at("--limit-rate"), "250000");
  EXPECT_EQ(at("--cookies"), workFile(j, "session-cookies.txt"));
  std::string mode;
  std::ifstream(workFile(j, "cookie-mode.txt")) >> mode;
  EXPECT_EQ(mode, "600");
  EXPECT_FALSE(fs::exists(workFile(j, "session-cookies.txt"))) << "removed on the way out";
  // This tool offers "--js-runtimes", so Node.js is named when it is the only runtime.
  bool nodeOnly = !installed("deno") && installed("node");
  EXPECT_EQ(at("--js-runtimes"), nodeOnly ? "node" : "");
  EXPECT_EQ(std::count(args.begin(), args.end(), "--no-plugin-dirs"), 1);
}

TEST_F(FakeToolTest, AnOptionTheInstalledToolDoesNotOfferIsLeftOut) {
  // An older release first on the search path: the same script, whose help lacks "--no-plugin-dirs".
  fs::path old = fs::path(dir.path()) / "old";
  fs::create_directories(old);
  fs::copy_file(findProgram("yt-dlp"), old / "yt-dlp");
  std::string path = getEnv("PATH");
  setEnv("PATH", old.string() + ":" + path);
  auto j = videoJob("limited");  // a failed run keeps its work folder and the arguments seen
  EXPECT_EQ(runText(j), "The video site is limiting requests (HTTP 429). Wait before retrying.");
  setEnv("PATH", path);
  auto args = argsSeen(j);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.front(), "--ignore-config");
  EXPECT_EQ(std::count(args.begin(), args.end(), "--no-plugin-dirs"), 0);
  EXPECT_EQ(std::count(args.begin(), args.end(), "--js-runtimes"), !installed("deno") && installed("node") ? 1 : 0);
}

// The release the state document shows: asked in the background once per installed tool, however
// often it is looked at, and again once a setup may have replaced the tool. Only the release: the
// options are the first video job's question.
TEST_F(FakeToolTest, TheReleaseIsAskedOncePerToolAndAgainAfterASetup) {
  auto settled = [](const std::string& want) {
    std::string seen;
    for (auto until = Clock::now() + 60s; Clock::now() < until && (seen = knownToolVersion()) != want;)
      std::this_thread::sleep_for(10ms);
    return seen;
  };
  auto askedTimes = [](const fs::path& tool, const char* log = "versions.txt") {
    std::ifstream in(tool.parent_path() / log);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  fs::path tool = findProgram("yt-dlp");
  EXPECT_EQ(settled("2099.01.01"), "2099.01.01");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(knownToolVersion(), "2099.01.01");
  EXPECT_EQ(askedTimes(tool), 1);
  EXPECT_EQ(askedTimes(tool, "helps.txt"), 0);

  fs::path old = fs::path(dir.path()) / "old";
  fs::create_directories(old);
  fs::copy_file(tool, old / "yt-dlp");
  std::string path = getEnv("PATH");
  setEnv("PATH", old.string() + ":" + path);
  EXPECT_EQ(settled("2023.03.04"), "2023.03.04") << "another tool first on the search path";
  setEnv("PATH", path);
  EXPECT_EQ(knownToolVersion(), "2099.01.01");

  forgetToolOptions();
  EXPECT_EQ(settled("2099.01.01"), "2099.01.01");
  EXPECT_EQ(askedTimes(tool), 2);
}

TEST_F(FakeToolTest, ASiteThatWantsProofBlocksLookupsForTwentyMinutes) {
  for (bool boost : {false, true}) {
    e->pacing.blocked = 0;
    e->state.Boost = boost;
    auto j = videoJob("notabot");
    EXPECT_EQ(runText(j), sentence::viewerProof) << "boost " << boost;
    EXPECT_GT(e->pacing.blocked, unixMillis(e->now()) + 19 * 60'000);
  }
  // While blocked, a run fails at once without starting the tool.
  e->pacing.blocked = unixMillis(e->now()) + 90'000;
  auto j = videoJob("good");
  std::string text = runText(j);
  EXPECT_EQ(text, std::string(sentence::viewerProof) + " About 2 minutes left.");
  EXPECT_FALSE(fs::exists(workFile(j, "args.txt")));
}

TEST_F(FakeToolTest, AStopEndsAToolThatNeverEndsAndWhatItStarted) {
  for (bool boost : {false, true}) {
    e->state.Boost = boost;
    auto j = videoJob("hang");
    Context ctx;
    std::thread pauser([&] {
      while (!fs::exists(workFile(j, "hang.pid"))) std::this_thread::sleep_for(20ms);
      ctx.stop();
    });
    std::string text = runText(j, ctx);
    pauser.join();
    EXPECT_EQ(text, ctx.reason().text());
    int pid = 0;
    std::ifstream(workFile(j, "hang.pid")) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::ends(pid)) << "no stray process";
  }
}

}  // namespace
}  // namespace marvolin

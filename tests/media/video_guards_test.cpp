// The guards around a video run: lookup pacing and the blocked window on the engine's clock, the
// job's cookie file, and the check of the output path the tool reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "media/pacing.h"
#include "media/session_cookies.h"
#include "media/video_failure.h"
#include "media/video_output.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// Engine time stands still here unless a test adds to clock, so each expected slot or window end
// is an exact number of milliseconds. The clock is atomic because a waiting thread reads it
// through now while the test thread moves it.
class GuardsTest : public ::testing::Test {
 protected:
  GuardsTest() {
    e->now = [this] { return WallClock::time_point(std::chrono::milliseconds(clock.load())); };
  }
  TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
  std::atomic<std::int64_t> clock{1'000'000};
};

TEST_F(GuardsTest, LookupsOfAllJobsComeFiveSecondsApart) {
  // The first lookup finds no earlier slot to wait for and records the current time, 1,000,000, as
  // its own.
  ASSERT_TRUE(paceLookup(*e, Context()));
  EXPECT_EQ(e->pacing.lastLookup, 1'000'000);
  std::atomic<bool> second{false};
  std::thread waiter([&] {
    EXPECT_TRUE(paceLookup(*e, Context()));
    second = true;
  });
  // The pause is real time, which the frozen engine clock does not see, so it cannot release the
  // waiter by itself.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(second) << "the second lookup waits for its slot";
  // The slot after 1,000,000 falls due at 1,005,000, which this step reaches exactly.
  clock += 5'000;
  waiter.join();
  EXPECT_EQ(e->pacing.lastLookup, 1'005'000);

  // A caller that gives up keeps its slot: the next one still comes after it.
  Context stopped;
  // The slot is booked before the wait: with the clock at 1,005,000 the stopped caller still moves
  // lastLookup on to 1,010,000.
  stopped.stop();
  EXPECT_FALSE(paceLookup(*e, stopped));
  EXPECT_EQ(e->pacing.lastLookup, 1'010'000);
}

TEST_F(GuardsTest, TheBlockedWindowLastsTwentyMinutes) {
  noteBlocked(*e);
  // The field holds the end of the window, not its start: 1,000,000 + 1,200,000 = 2,200,000.
  EXPECT_EQ(e->pacing.blocked, 1'000'000 + 20 * 60'000);
  struct Case {
    std::int64_t left;
    std::string minutes;
  } cases[] = {{25'000, "1"}, {90'000, "2"}, {19 * 60'000 + 59'000, "20"}};
  // A started minute counts as a whole one: 25 s gives 1, 90 s gives 2 and 19 min 59 s gives 20.
  for (const auto& c : cases) {
    auto notice = blockedNotice(1000 + c.left, 1000);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("proof you are a real viewer"), std::string::npos);
    std::string tail = " About " + c.minutes + " minutes left.";
    EXPECT_EQ(*notice, std::string(sentence::viewerProof) + tail);
  }
  // At the very end of the window nothing is left, so there is no notice.
  EXPECT_FALSE(blockedNotice(1000, 1000));
}

TEST(SessionCookies, TheFirstCaseThatAppliesAndTheFileGoesWithTheRun) {
  TempDir dir;
  std::string file = dir / "session-cookies.txt";
  {
    // Both sources are given and the cookie text wins over the browser. The inner scope ends the
    // object, which removes its file before the next check.
    SessionCookies c(dir.path(), "# Netscape HTTP Cookie File\n", "chrome");
    EXPECT_EQ(c.arguments(), (std::vector<std::string>{"--cookies", file}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(SessionCookies(dir.path(), "", "firefox").arguments(),
            (std::vector<std::string>{"--cookies-from-browser", "firefox"}));
  EXPECT_TRUE(SessionCookies(dir.path(), "", "").arguments().empty());
  EXPECT_TRUE(SessionCookies(dir / "missing", "x", "chrome").arguments().empty()) << "a failed write: nothing";

  // The environment outranks what the job brings: its file is named as it stands, and the job's
  // text is not written out.
  setEnv("MARVOLIN_COOKIES_FILE", "/k/cookies.txt");
  {
    SessionCookies c(dir.path(), "text", "chrome");
    EXPECT_EQ(c.arguments(), (std::vector<std::string>{"--cookies", "/k/cookies.txt"}));
    EXPECT_FALSE(fs::exists(file));
  }
  setEnv("MARVOLIN_COOKIES_FROM_BROWSER", "edge");
  // The file variable is still set, so this shows the browser variable going before it.
  EXPECT_EQ(SessionCookies(dir.path(), "text", "chrome").arguments(),
            (std::vector<std::string>{"--cookies-from-browser", "edge"}));
  // The environment belongs to the whole process, so both are blanked for tests that run later.
  setEnv("MARVOLIN_COOKIES_FROM_BROWSER", "");
  setEnv("MARVOLIN_COOKIES_FILE", "");
}

TEST(VideoOutput, OnlyARegularFileInTheWorkFolderItself) {
  TempDir dir, other;
  std::string work = dir / "work";
  ASSERT_TRUE(makeDirs(work + "/sub", 0700));
  ASSERT_TRUE(writeFile(work + "/clip.mp4", "x", 0600));
  ASSERT_TRUE(writeFile(other / "clip.mp4", "x", 0600));
  ASSERT_EQ(::symlink((other / "clip.mp4").c_str(), (work + "/link.mp4").c_str()), 0);
  ASSERT_EQ(::symlink(work.c_str(), (dir / "alias").c_str()), 0);
  EXPECT_EQ(videoOutput(work, work + "/clip.mp4").value_or(""), work + "/clip.mp4");
  EXPECT_EQ(videoOutput(work, "clip.mp4").value_or(""), work + "/clip.mp4");
  EXPECT_EQ(videoOutput(work, dir / "alias/clip.mp4").value_or(""), work + "/clip.mp4") << "same folder by identity";
  const std::string outside = "Video output is outside the transfer folder.";
  const std::string missing = "Video output missing or outside the transfer folder.";
  // The parent folder is judged first, then the entry itself. "sub/.." leads back to the work
  // folder, but its parent is "sub", so it counts as outside; a link, a folder or a lost file
  // directly in the work folder counts as missing.
  struct Case {
    std::string path, message;
  } cases[] = {{other / "clip.mp4", outside}, {work + "/sub/x.mp4", outside}, {"/etc/passwd", outside},
               {work + "/link.mp4", missing}, {work + "/sub", missing},       {work + "/gone.mp4", missing},
               {work + "/sub/..", outside}};
  for (const auto& c : cases) {
    auto r = videoOutput(work, c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().text(), c.message) << c.path;
  }
}

}  // namespace
}  // namespace marvolin

// The video tool setup with the package manager's run and the tool lookup replaced: which tools
// it installs with which command line, in which order, and every message it can end with.
#include "media/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "media/setup_apt.h"
#include "platform/packages.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

using Command = std::vector<std::string>;  // the program, then its arguments
using Names = std::set<std::string>;

const char* const failedBoth =
    "WinGet could not finish installing ffmpeg, aria2. Check your connection and permissions, or run the included "
    "Video-tools installer to see the full output.";
const char* const stillMissing =
    "Setup finished but Marvolin cannot find every tool. Restart Marvolin to refresh the search path. If a tool "
    "is still missing, run the included Video-tools installer.";
const char* const unavailable = "Video setup is unavailable. Check Settings for installation options.";
const Names everyTool = {"deno", "node", "ffmpeg", "ffprobe", "yt-dlp", "aria2c"};

// The package a run installs: WinGet names it after "--id", APT last.
// The run of WinGet that installs the package `id`, agreeing to its terms without a prompt.
Command winget(const std::string& id) {
  return {"C:\\winget.exe", "install", "--exact", "--id", id, "--source", "winget", "--accept-package-agreements",
          "--accept-source-agreements", "--disable-interactivity"};
}

std::string packageOf(const std::vector<std::string>& args) {
  auto id = std::find(args.begin(), args.end(), "--id");
  return id != args.end() && id + 1 != args.end() ? *(id + 1) : args.back();
}

// A computer with some tools present, on which a package run fails or puts programs on the
// search path as the test says.
struct FakeComputer {
  Names present;
  std::map<std::string, Names> brings;  // package -> the programs its run installs
  Names failing;                        // packages whose run ends with an error
  std::vector<Command> runs;
  std::function<void()> duringRun = [] {};
  std::string policy;          // what "apt-cache policy" prints; "" fails the question
  std::vector<Command> asked;  // the questions put to the package tools

  Installer installer(const std::string& manager, bool admin = true) {
    Installer in{manager, manager == "APT" ? "/usr/bin/apt-get" : "C:\\winget.exe", admin};
    in.has = [this](const std::string& name) { return present.count(name) > 0; };
    in.run = [this](const Context&, const std::string& program, const std::vector<std::string>& args) -> Result<> {
      Command c{program};
      c.insert(c.end(), args.begin(), args.end());
      runs.push_back(c);
      duringRun();
      std::string package = packageOf(args);
      present.merge(Names(brings[package]));
      if (failing.count(package)) return fail("exit status 1");
      return {};
    };
    in.ask = [this](const Context&, const std::string& program,
                    const std::vector<std::string>& args) -> Result<std::string> {
      Command c{program};
      c.insert(c.end(), args.begin(), args.end());
      asked.push_back(c);
      if (policy.empty()) return fail("exit status 100");
      return policy;
    };
    return in;
  }
};

TEST(Setup, InstallsTheMissingToolsInOrderAndSaysHowItEnded) {
  struct Case {
    const char* what;
    std::string manager;
    Names present;
    std::map<std::string, Names> brings;
    Names failing;
    std::vector<Command> runs;
    std::string outcome;
  } cases[] = {
      {"all present", "WinGet", everyTool, {}, {}, {}, ""},
      {"node does not stand in for deno with WinGet", "WinGet", {"node", "ffmpeg", "ffprobe", "yt-dlp", "aria2c"},
       {{"DenoLand.Deno", {"deno"}}}, {},
       {winget("DenoLand.Deno")}, ""},
      {"ffmpeg without ffprobe", "WinGet", {"deno", "ffmpeg", "yt-dlp", "aria2c"},
       {{"Gyan.FFmpeg", {"ffprobe"}}}, {},
       {winget("Gyan.FFmpeg")}, ""},
      {"two failed tools in walk order", "WinGet", {"deno", "yt-dlp"}, {}, {"Gyan.FFmpeg", "aria2.aria2"},
       {winget("Gyan.FFmpeg"),
        winget("aria2.aria2")},
       failedBoth},
      {"a failed run after which the tool is found", "WinGet", {"deno", "ffmpeg", "ffprobe", "aria2c"},
       {{"yt-dlp.yt-dlp", {"yt-dlp"}}}, {"yt-dlp.yt-dlp"},
       {winget("yt-dlp.yt-dlp")}, ""},
      {"installed but not on the search path", "WinGet", {"deno", "ffmpeg", "ffprobe", "yt-dlp"}, {}, {},
       {winget("aria2.aria2")}, stillMissing},
      {"node is the runtime with APT", "APT", {"node", "ffmpeg", "ffprobe", "yt-dlp", "aria2c"}, {}, {}, {}, ""},
      {"APT installs Debian's packages", "APT", {},
       {{"nodejs", {"node"}}, {"ffmpeg", {"ffmpeg", "ffprobe"}}, {"yt-dlp", {"yt-dlp"}}, {"aria2", {"aria2c"}}}, {},
       {{"/usr/bin/apt-get", "update"},
        {"/usr/bin/apt-get", "install", "-y", "nodejs"},
        {"/usr/bin/apt-get", "install", "-y", "ffmpeg"},
        {"/usr/bin/apt-get", "install", "-y", "yt-dlp"},
        {"/usr/bin/apt-get", "install", "-y", "aria2"}},
       ""},
      {"an unknown manager", "Homebrew", {"deno", "node"}, {}, {}, {}, "No supported package manager found."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeComputer computer{c.present, c.brings, c.failing};
    std::vector<std::string> progress;
    std::string outcome = computer.installer(c.manager).install([&](const std::string& t) { progress.push_back(t); });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(computer.runs, c.runs);
    auto installs = std::count_if(c.runs.begin(), c.runs.end(), [](const Command& r) { return r.back() != "update"; });
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(installs)) << "one progress call before each installation";
  }
}

TEST(Setup, AptGoesThroughSudoWithoutAdministratorRights) {
  FakeComputer computer{{"node", "ffmpeg", "ffprobe", "yt-dlp"}};
  std::vector<std::string> progress;
  EXPECT_EQ(computer.installer("APT", false).install([&](const std::string& t) { progress.push_back(t); }),
            stillMissing);
  EXPECT_EQ(computer.runs, (std::vector<Command>{{"sudo", "/usr/bin/apt-get", "update"},
                                                 {"sudo", "/usr/bin/apt-get", "install", "-y", "aria2"}}));
  EXPECT_EQ(progress, (std::vector<std::string>{"aria2"}));
}

// "apt-cache policy yt-dlp" on Debian 12 with bookworm-backports among the sources, yt-dlp not
// installed: APT by itself would take 2023.03, which no longer reads the video sites.
const char* const withBackports = R"(yt-dlp:
  Installed: (none)
  Candidate: 2023.03.04-1
  Version table:
     2025.04.30-1~bpo12+1 100
        100 http://deb.debian.org/debian bookworm-backports/main amd64 Packages
     2023.03.04-1 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
)";

TEST(Setup, AptTakesYtDlpFromTheReleaseThatHoldsItsNewestVersion) {
  struct Case {
    const char* what;
    std::string policy;
    std::string release;
  } cases[] = {
      {"backports configured", withBackports, "bookworm-backports"},
      {"Debian's own only", R"(yt-dlp:
  Installed: (none)
  Candidate: 2023.03.04-1
  Version table:
     2023.03.04-1 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
)", ""},
      {"backports pinned up: APT's own pick already", R"(yt-dlp:
  Installed: (none)
  Candidate: 2025.04.30-1~bpo12+1
  Version table:
     2025.04.30-1~bpo12+1 500
        500 http://deb.debian.org/debian bookworm-backports/main amd64 Packages
     2023.03.04-1 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
)", ""},
      {"experimental is never taken by itself", R"(yt-dlp:
  Installiert: (keine)
  Installationskandidat: 2025.04.30-1~bpo12+1
  Versionstabelle:
     2026.01.01-1 1
          1 http://deb.debian.org/debian experimental/main amd64 Packages
     2025.04.30-1~bpo12+1 100
        100 http://deb.debian.org/debian bookworm-backports/main amd64 Packages
     2023.03.04-1 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
)", "bookworm-backports"},
      {"no version on offer", "N: Unable to locate package yt-dlp\n", ""},
      {"a priority beyond any number", "yt-dlp:\n  Version table:\n     2.0 99999999999999999999\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(newestRelease(c.policy), c.release);
  }

  // The lists are read afresh first, then yt-dlp comes from the release APT was asked about.
  for (bool admin : {true, false}) {
    FakeComputer computer{{"node", "ffmpeg", "ffprobe", "aria2c"}, {{"yt-dlp", {"yt-dlp"}}}};
    computer.policy = withBackports;
    EXPECT_EQ(computer.installer("APT", admin).install([](const std::string&) {}), "");
    Command update = {"/usr/bin/apt-get", "update"};
    Command install = {"/usr/bin/apt-get", "install", "-y", "-t", "bookworm-backports", "yt-dlp"};
    if (!admin) {
      update.insert(update.begin(), "sudo");
      install.insert(install.begin(), "sudo");
    }
    EXPECT_EQ(computer.runs, (std::vector<Command>{update, install}));
    EXPECT_EQ(computer.asked, (std::vector<Command>{{"/usr/bin/apt-cache", "policy", "yt-dlp"}}));
  }

  // Unanswered, APT takes its own pick; WinGet neither reads lists nor is asked.
  FakeComputer unanswered{{"node", "ffmpeg", "ffprobe", "aria2c"}, {{"yt-dlp", {"yt-dlp"}}}};
  EXPECT_EQ(unanswered.installer("APT").install([](const std::string&) {}), "");
  EXPECT_EQ(unanswered.runs.back(), (Command{"/usr/bin/apt-get", "install", "-y", "yt-dlp"}));
  FakeComputer windows{{"deno", "ffmpeg", "ffprobe", "aria2c"}, {{"yt-dlp.yt-dlp", {"yt-dlp"}}}};
  windows.policy = withBackports;
  EXPECT_EQ(windows.installer("WinGet").install([](const std::string&) {}), "");
  EXPECT_EQ(windows.runs,
            (std::vector<Command>{winget("yt-dlp.yt-dlp")}));
  EXPECT_TRUE(windows.asked.empty());
}

TEST(Setup, ThePackageManagerHereIsAptExceptOnAHeadlessEngine) {
  Installer local = packageManager(false);
  EXPECT_EQ(local.manager, findPackageManager().name);
  EXPECT_EQ(local.manager, "APT") << "apt-get is installed on the test machine";
  EXPECT_EQ(local.path, "/usr/bin/apt-get");
  Installer remote = packageManager(true);
  EXPECT_EQ(remote.manager, "");
  EXPECT_EQ(remote.path, "");
  for (const Installer* in : {&local, &remote}) {
    EXPECT_TRUE(in->has && in->has("sh"));
    EXPECT_TRUE(static_cast<bool>(in->run));
    EXPECT_TRUE(static_cast<bool>(in->ask));
  }
}

TEST(Setup, RunPackageReportsTheExitStatus) {
  Context ctx;
  EXPECT_TRUE(runPackage(ctx, "sh", {"-c", "exit 0"}));
  auto failed = runPackage(ctx, "sh", {"-c", "exit 3"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "sh ended with exit status 3.");
  EXPECT_FALSE(runPackage(ctx, "marvolin-no-such-manager", {}));
  auto said = askPackages(ctx, "sh", {"-c", "echo one; echo two; echo noise >&2"});
  ASSERT_TRUE(said) << said.error().text();
  EXPECT_EQ(*said, "one\ntwo\n");
  auto refused = askPackages(ctx, "sh", {"-c", "echo half; exit 100"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "sh ended with exit status 100.");
}

class SetupTaskTest : public ::testing::Test {
 protected:
  SetupState setupNow() {
    std::lock_guard lk(e->mu);
    return e->setup ? *e->setup : SetupState{};
  }
  // Waits for the task to end: the engine must outlive it.
  SetupState finished() {
    for (;;) {
      if (SetupState s = setupNow(); !s.Running) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Result<> start(const Installer& in) {
    std::lock_guard lk(e->mu);
    return startSetup(*e, in);
  }

  test::TempDir dir;
  std::unique_ptr<Engine> e = test::openTestEngine(dir);
};

TEST_F(SetupTaskTest, WithEveryToolPresentASetupEndsAtOnceWithoutError) {
  FakeComputer computer{everyTool};
  ASSERT_TRUE(start(computer.installer("APT")));
  SetupState s = finished();
  EXPECT_EQ(s.Manager, "APT");
  EXPECT_EQ(s.Current, "");
  EXPECT_EQ(s.Error, "");
  EXPECT_TRUE(computer.runs.empty());
}

TEST_F(SetupTaskTest, ASecondStartIsRefusedWhileTheFirstRunsAndShowsItsTool) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false, inRun = false;
  FakeComputer computer{{"deno", "ffmpeg", "ffprobe", "aria2c"}, {{"yt-dlp.yt-dlp", {"yt-dlp"}}}};
  computer.duringRun = [&] {
    std::unique_lock lk(mu);
    inRun = true;
    cv.notify_all();
    cv.wait(lk, [&] { return release; });
  };
  Installer in = computer.installer("WinGet");
  ASSERT_TRUE(start(in));
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return inRun; });
  }
  SetupState running = setupNow();
  EXPECT_TRUE(running.Running);
  EXPECT_EQ(running.Manager, "WinGet");
  EXPECT_EQ(running.Current, "yt-dlp");
  auto second = start(in);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "Video setup is already running.");
  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  SetupState s = finished();
  EXPECT_EQ(s.Error, "");
  EXPECT_EQ(computer.runs.size(), 1u) << "the refused start ran nothing";
}

TEST_F(SetupTaskTest, AFailedSetupKeepsItsMessageUntilTheNextStart) {
  FakeComputer computer{{"deno", "yt-dlp"}, {}, {"Gyan.FFmpeg", "aria2.aria2"}};
  ASSERT_TRUE(start(computer.installer("WinGet")));
  EXPECT_EQ(finished().Error, failedBoth);
  FakeComputer fixed{everyTool};
  ASSERT_TRUE(start(fixed.installer("WinGet")));
  EXPECT_EQ(finished().Error, "");
}

TEST_F(SetupTaskTest, UnavailableWithoutAManagerOnAHeadlessOrClosingEngine) {
  FakeComputer computer{};
  struct Case {
    const char* what;
    std::function<void(Engine&, Installer&)> change;
  } cases[] = {
      {"no manager", [](Engine&, Installer& in) { in.manager.clear(), in.path.clear(); }},
      {"no path", [](Engine&, Installer& in) { in.path.clear(); }},
      {"headless", [](Engine& e, Installer&) { e.remote = true; }},
      {"closing", [](Engine& e, Installer&) { e.remote = false, e.closing = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installer in = computer.installer("APT");
    c.change(*e, in);
    auto started = start(in);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text(), unavailable);
    EXPECT_FALSE(setupNow().Running);
  }
  EXPECT_TRUE(computer.runs.empty());
}

}  // namespace
}  // namespace marvolin

#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/programs.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

ProcessLaunch shell(const std::string& script) { return ProcessLaunch{"sh", {"-c", script}}; }

std::vector<std::string> linesOf(const ProcessLaunch& launch, ProcessExit* exit = nullptr) {
  std::vector<std::string> lines;
  auto r = runProcess(Context(), launch, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_TRUE(r) << r.error().text();
  if (r && exit) *exit = *r;
  return lines;
}

TEST(RunProcess, HandsOverOutputAndErrorsLineByLine) {
  ProcessExit exit;
  auto lines = linesOf(shell("echo one; echo two >&2; printf 'three\\rfour\\r\\nfive'; exit 3"), &exit);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(exit.status, 3);
  EXPECT_FALSE(exit.lineTooLong);
}

TEST(RunProcess, OutputAndErrorsApartGoToTheirOwnHandlers) {
  auto launch = shell("echo one; echo two >&2; echo three; exit 2");
  launch.streams = ProcessStreams::apart;
  std::vector<std::string> out, err;
  auto r = runProcess(
      Context(), launch, [&](std::string_view l) { out.emplace_back(l); },
      [&](std::string_view l) { err.emplace_back(l); });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->status, 2);
  EXPECT_EQ(out, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(err, (std::vector<std::string>{"two"}));
}

TEST(RunProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  auto launch = shell("printf '%s\\n' \"$0\" \"$1\"");
  launch.args.push_back("a b; $(touch /tmp/never) *");
  launch.args.push_back("'\"");
  EXPECT_EQ(linesOf(launch), (std::vector<std::string>{"a b; $(touch /tmp/never) *", "'\""}));
}

TEST(RunProcess, RunsInTheGivenFolderWithInputFromNowhere) {
  TempDir dir;
  auto launch = shell("pwd -P; cat; echo end");
  launch.workDir = dir.path();
  auto lines = linesOf(launch);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "end");
}

TEST(RunProcess, ALineOverTheLimitEndsTheReading) {
  auto launch = shell("echo short; head -c 5000 /dev/zero | tr '\\0' x; echo; echo after");
  launch.maxLine = 4096;
  ProcessExit exit;
  auto lines = linesOf(launch, &exit);
  EXPECT_EQ(lines, std::vector<std::string>{"short"});
  EXPECT_TRUE(exit.lineTooLong);
}

// A program that would run on unread, deaf to the broken pipe, is stopped with the reading.
TEST(RunProcess, AProgramNoLongerReadIsStopped) {
  auto launch = shell("trap '' PIPE; head -c 5000 /dev/zero | tr '\\0' x; echo; exec sleep 30");
  launch.maxLine = 4096;
  ProcessExit exit;
  linesOf(launch, &exit);
  EXPECT_TRUE(exit.lineTooLong);
  EXPECT_EQ(exit.status, 128 + SIGKILL);
}

TEST(RunProcess, AStopKillsTheProgramAndWhatItStarted) {
  TempDir dir;
  std::string marker = dir.path() + "/child.pid";
  Context ctx;
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    ctx.stop();
  });
  auto r = runProcess(ctx, shell("sleep 30 & echo $! > '" + marker + "'; wait"));
  stopper.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 128 + SIGKILL);
  EXPECT_TRUE(ctx.stopped());
  int leftover = 0;
  std::ifstream(marker) >> leftover;
  ASSERT_GT(leftover, 0);
  EXPECT_TRUE(test::ends(leftover));
}

// With a grace, a stopped program is asked to end first; one that does not is killed afterwards.
TEST(RunProcess, AStopWithAGraceLetsTheProgramEndOnItsOwnFirst) {
  TempDir dir;
  std::string marker = dir.path() + "/saved";
  struct Case {
    std::string script;
    int status;
    bool saved;
  };
  const std::string loop = "echo ready; while :; do sleep 0.05; done";
  for (const Case& c : {Case{"trap 'echo saved > \"" + marker + "\"; exit 0' TERM; " + loop, 0, true},
                        Case{"trap '' TERM; " + loop, 128 + SIGKILL, false}}) {
    std::filesystem::remove(marker);
    Context ctx;
    auto launch = shell(c.script);
    launch.stopGrace = 500ms;
    auto r = runProcess(ctx, launch, [&](std::string_view line) {
      if (line == "ready") ctx.stop();
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.script;
    EXPECT_EQ(std::filesystem::exists(marker), c.saved) << c.script;
  }
}

TEST(RunProcess, OutputHeldOpenByALeftoverChildIsReadOnlyForTheDrainLimit) {
  auto launch = shell("(sleep 30; echo late) & echo early");
  launch.drainLimit = 200ms;
  auto start = Clock::now();
  auto lines = linesOf(launch);
  EXPECT_EQ(lines, std::vector<std::string>{"early"});
  EXPECT_LT(Clock::now() - start, 20s);  // the leftover child went with its group
}

TEST(RunProcess, AMissingProgramIsAnErrorInThePlatformsWords) {
  auto r = runProcess(Context(), ProcessLaunch{"no-such-program-here", {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "exec: \"no-such-program-here\": executable file not found in $PATH");
}

// An engine that dies while a program it reads runs (killed, say) takes the program with it, and
// what the program started in turn: each script prints the number of the process to watch.
TEST(RunProcess, AProgramAndWhatItStartedEndWithTheEngineThatStartedIt) {
  for (const char* script : {"echo $$; exec sleep 30", "sleep 30 & echo $!; wait"}) {
    SCOPED_TRACE(script);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t engine = ::fork();
    if (engine == 0) {  // the engine, ending abruptly once the program runs
      ::close(report[0]);
      (void)runProcess(Context(), shell(script), [&](std::string_view line) {
        (void)!::write(report[1], line.data(), line.size());
        ::_exit(0);
      });
      ::_exit(1);
    }
    ::close(report[1]);
    char pid[32];
    ssize_t got = ::read(report[0], pid, sizeof pid);
    ::close(report[0]);
    int status = 0;
    ::waitpid(engine, &status, 0);
    ASSERT_GT(got, 0);
    int watched = std::stoi(std::string(pid, static_cast<std::size_t>(got)));
    EXPECT_TRUE(test::ends(watched)) << "outlived the engine";
    if (test::running(watched)) ::kill(watched, SIGKILL);
  }
}

// A program that ends at once may end before its watcher is ready for the news: the watcher must
// still learn of it, or the engine waits for the program for ever.
// Many at once, so that a watcher is now and then slower to start than its program.
TEST(RunProcess, AProgramThatEndsAtOnceIsSeenToEnd) {
  std::atomic<int> failed = 0;
  std::vector<std::thread> runners;
  for (int t = 0; t < 16; ++t)
    runners.emplace_back([&failed] {
      for (int i = 0; i < 40; ++i) {
        auto r = runProcess(Context().childWithTimeout(10s), ProcessLaunch{"true", {}});
        if (!r || r->status != 0) ++failed;
      }
    });
  for (auto& r : runners) r.join();
  EXPECT_EQ(failed, 0);
}

TEST(RunProcess, AProgramThatCannotStartInItsFolderSaysWhy) {
  TempDir dir;
  auto launch = shell("echo ran");
  launch.workDir = dir / "gone";
  auto r = runProcess(Context(), launch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "fork/exec " + findProgram("sh") + ": no such file or directory");
}

// A program inherits its three streams and nothing else the engine holds open, such as a
// listening socket, even a descriptor opened without close-on-exec.
TEST(RunProcess, TheProgramInheritsNoOtherDescriptor) {
  int open = ::dup(2);
  ASSERT_GE(open, 3);
  auto lines =
      linesOf(shell("test -e /proc/$$/fd/" + std::to_string(open) + " && echo inherited || echo closed"));
  ::close(open);
  EXPECT_EQ(lines, std::vector<std::string>{"closed"});
}

}  // namespace
}  // namespace marvolin

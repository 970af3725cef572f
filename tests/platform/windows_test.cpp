// The Windows side of platform/, run under wine: wide-character names, the replace and no-replace
// renames, file identity, the regular-file reads, program lookup with the executable extensions,
// command lines that no shell reads, job objects, a listener's port held exclusively, and the
// folders of LOCALAPPDATA.
#include <gtest/gtest.h>
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <thread>

#include "platform/file.h"
#include "platform/packages.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/regular_file.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/tree.h"
#include "platform/win32.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

using test::TempDir;

// Sets an environment variable for one test and gives the old value back at its end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)), old_(getEnv(name_)) {
    setEnv(name_, value);
  }
  ~ScopedEnv() { setEnv(name_, old_); }

 private:
  std::string name_, old_;
};

TEST(WindowsFiles, NamesBeyondAsciiAreWrittenListedAndRead) {
  TempDir dir;
  const std::string name =
      "\xC3\x9C"
      "bung \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC.txt";  // "Übung – 日本.txt"
  ASSERT_TRUE(makeDirs(dir / "\xC3\xA4\\sub", 0755));
  const std::string path = dir / ("\xC3\xA4/sub/" + name);
  ASSERT_TRUE(writeFile(path, "content", 0644));
  EXPECT_EQ(readFile(path).value_or(""), "content");
  EXPECT_EQ(plainFileSize(path), 7);
  auto listed = listFolder(dir / "\xC3\xA4/sub");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].relative, name);
  EXPECT_EQ((*listed)[0].kind, EntryKind::file);
  EXPECT_EQ((*listed)[0].size, 7);
}

// A deep folder and a 195-byte name, far beyond the classic 260 characters: every file call
// takes the long form, which works even where the system's long-path switch is off.
TEST(WindowsFiles, PathsBeyondTheClassicLimitWork) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 220) deep += "/" + std::string(30, 'd');
  const std::string name = std::string(191, 'n') + ".bin";
  const std::string path = deep + "/" + name;
  ASSERT_GT(path.size(), 400u);
  ASSERT_TRUE(makeDirs(deep, 0755));
  ASSERT_TRUE(writeFile(path, "long", 0644));
  EXPECT_EQ(readFile(path).value_or(""), "long");
  EXPECT_EQ(plainFileSize(path), 4);
  auto listed = listFolder(deep);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].relative, name);
  ASSERT_TRUE(hardLink(path, deep + "/linked"));
  EXPECT_TRUE(sameFile(path, deep + "/linked"));
  ASSERT_TRUE(renameNoReplace(deep + "/linked", deep + "/x" + name));
  ASSERT_TRUE(writeFile(deep + "/next", "next", 0644));
  ASSERT_TRUE(renameReplace(deep + "/next", deep + "/x" + name));
  EXPECT_EQ(readFile(deep + "/x" + name).value_or(""), "next");
  EXPECT_TRUE(removeAll(dir / std::string(30, 'd')));
  EXPECT_FALSE(exists(deep));
}

TEST(WindowsFiles, LongPathsTakeTheLongFormAndShortOnesStayAsTheyAre) {
  const std::string longName(300, 'a');
  EXPECT_TRUE(widePath("C:/short/x.txt") == L"C:/short/x.txt");
  EXPECT_TRUE(widePath("relative/" + longName) == widen("relative/" + longName));
  EXPECT_TRUE(widePath("C:/x/./" + longName + "/../y") == L"\\\\?\\C:\\x\\y");
  EXPECT_TRUE(widePath("D:\\" + longName) == widen("\\\\?\\D:\\" + longName));
  EXPECT_TRUE(widePath("//server/share/" + longName) == widen("\\\\?\\UNC\\server\\share\\" + longName));
  EXPECT_TRUE(widePath("\\\\?\\C:\\" + longName) == widen("\\\\?\\C:\\" + longName));
}

TEST(WindowsFiles, RenamesReplaceOrRefuseAnExistingTarget) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "new", "new", 0644));
  ASSERT_TRUE(writeFile(dir / "old", "old", 0644));
  ASSERT_TRUE(writeFile(dir / "other", "other", 0644));

  auto refused = renameNoReplace(dir / "other", dir / "old");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is(refused.error(), errExists())) << refused.error().text();
  EXPECT_EQ(readFile(dir / "old").value_or(""), "old");

  ASSERT_TRUE(renameReplace(dir / "new", dir / "old"));
  EXPECT_EQ(readFile(dir / "old").value_or(""), "new");
  EXPECT_FALSE(exists(dir / "new"));
}

// Another program (a virus scanner, a backup or sync tool) that has the target open without
// sharing its deletion: the replace waits a moment for it, and only so long.
TEST(WindowsFiles, AReplaceWaitsBrieflyForAFileHeldOpen) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "state.json", "old", 0644));
  auto hold = [&] {
    return OwnedHandle(CreateFileW(widen(dir / "state.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  OwnedHandle held = hold();
  ASSERT_TRUE(held);
  ASSERT_TRUE(writeFile(dir / "new", "new", 0644));
  std::thread release([&] {
    Sleep(300);
    held.reset();
  });
  auto r = renameReplace(dir / "new", dir / "state.json");
  release.join();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(readFile(dir / "state.json").value_or(""), "new");

  held = hold();
  ASSERT_TRUE(writeFile(dir / "newer", "newer", 0644));
  const ULONGLONG start = GetTickCount64();
  auto refused = renameReplace(dir / "newer", dir / "state.json");
  EXPECT_FALSE(refused) << "a file held for good stays held";
  EXPECT_GE(GetTickCount64() - start, 900u);
  EXPECT_LT(GetTickCount64() - start, 5000u);
  EXPECT_EQ(readFile(dir / "newer").value_or(""), "newer") << "the new file stays where it was";
}

TEST(WindowsFiles, LastWriteTimesOrderTheWrites) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "first", "1", 0644));
  Sleep(50);
  ASSERT_TRUE(writeFile(dir / "second", "2", 0644));
  auto first = lastWriteTime(dir / "first"), second = lastWriteTime(dir / "second");
  ASSERT_TRUE(first && second);
  EXPECT_LT(*first, *second);
  // Within a day of the clock: the count starts in 1970, in nanoseconds.
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  EXPECT_LT(std::abs(now - *second), 86'400'000'000'000LL);
  EXPECT_FALSE(lastWriteTime(dir / "missing"));
  EXPECT_FALSE(lastWriteTime(dir.path())) << "a folder is no regular file";
}

TEST(WindowsFiles, MissingFilesAndFoldersInTheWay) {
  TempDir dir;
  auto missing = readFile(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is(missing.error(), errNotExist())) << missing.error().text();

  ASSERT_TRUE(writeFile(dir / "file", "x", 0644));
  EXPECT_FALSE(makeDirs(dir / "file", 0755));
  EXPECT_FALSE(makeDirs(dir / "file/below", 0755));
  EXPECT_FALSE(makeDirs(dir / std::string("cut\0off", 7), 0755));
  EXPECT_FALSE(exists(dir / "cut"));
  EXPECT_FALSE(plainFileSize(dir.path()));
  EXPECT_TRUE(isRegularFile(dir / "file"));
  EXPECT_FALSE(isRegularFile(dir.path()));
}

TEST(WindowsFiles, HardLinksAreTheSameFile) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "a", "a", 0644));
  ASSERT_TRUE(writeFile(dir / "b", "a", 0644));
  ASSERT_TRUE(hardLink(dir / "a", dir / "link"));
  EXPECT_TRUE(sameFile(dir / "a", dir / "link"));
  EXPECT_FALSE(sameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(sameFile(dir / "a", dir / "missing"));
}

TEST(WindowsFiles, RegularFileReadsRefuseFoldersAndLongFiles) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "state.json", "{}", 0644));
  EXPECT_EQ(readRegularFile(dir / "state.json", 2).value_or(""), "{}");
  auto folder = readRegularFile(dir.path(), 100);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(is(folder.error(), errNotRegular())) << folder.error().text();
  auto large = readRegularFile(dir / "state.json", 1);
  ASSERT_FALSE(large);
  EXPECT_TRUE(is(large.error(), errTooLarge())) << large.error().text();
}

// What CommandLineToArgvW, the C runtime's own splitting, makes of a command line.
std::vector<std::string> splitAsWindowsDoes(const std::wstring& line) {
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

TEST(WindowsPrograms, EachArgumentArrivesAsItWasGiven) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "two words", ""},
      {"say \"hi\"", "a\\b", "trailing\\", "both\\\" mixed\\\\"},
      {"& | < > ^ %PATH%", "\xE6\x97\xA5\xE6\x9C\xAC", "\t tab"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> want = {"C:/Program Files/tool.exe"};
    want.insert(want.end(), args.begin(), args.end());
    EXPECT_EQ(splitAsWindowsDoes(commandLine(want[0], args)), want);
  }
}

TEST(WindowsPrograms, FoundOnTheSearchPathWithTheirExtensions) {
  TempDir first, second;
  ASSERT_TRUE(writeFile(second / "tool.exe", "MZ", 0755));
  ASSERT_TRUE(writeFile(first / "script.bat", "@echo off", 0755));
  ASSERT_TRUE(writeFile(first / "script.cmd", "@echo off", 0755));
  ScopedEnv path("PATH", ";" + first.path() + ";" + second.path());
  ScopedEnv extensions("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  EXPECT_EQ(findProgram("tool"), second / "tool.exe");
  EXPECT_EQ(findProgram("TOOL.EXE"), second / "TOOL.EXE");
  // Batch files would run through cmd.exe, which reads its arguments as commands of its own.
  EXPECT_EQ(findProgram("script"), "");
  EXPECT_EQ(findProgram("script.bat"), "");
  EXPECT_EQ(findProgram(second / "tool"), second / "tool.exe");
  EXPECT_EQ(findProgram("missing"), "");
}

TEST(WindowsPrograms, OutputLinesAndTheExitCode) {
  std::vector<std::string> lines;
  auto ran = runProcess(Context(), {"cmd.exe", {"/c", "echo one&echo two&exit 3"}},
                        [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(ran->status, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));

  auto missing = runProcess(Context(), {"no-such-program", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "exec: \"no-such-program\": executable file not found in %PATH%");
}

TEST(WindowsPrograms, AStopKillsTheProgramAndWhatItStarted) {
  Context ctx;
  std::thread stopper([&] {
    ctx.sleepFor(std::chrono::milliseconds(300));
    ctx.stop();
  });
  // cmd.exe starts ping.exe, which would go on for a minute: the job takes both along.
  auto ran = runProcess(ctx, {"cmd.exe", {"/c", "ping -n 60 127.0.0.1"}});
  // Still running when the stop came: it returned only because of it.
  const bool stoppedFirst = ctx.stopped();
  stopper.join();
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_TRUE(stoppedFirst);
  EXPECT_FALSE(ran->success());
}

TEST(WindowsSockets, NoOtherSocketBindsTheListenersPort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int listener = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_GE(listener, 0);
  prepareListener(listener);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  // A program that asks for the port with SO_REUSEADDR, as one that means to take it over would.
  int thief = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL one = TRUE;
  setsockopt(thief, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  EXPECT_NE(bind(thief, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  closeSocket(thief);
  closeSocket(listener);
}

TEST(WindowsSystem, LocalAppDataHoldsTheWinGetFolders) {
  TempDir dir;
  ScopedEnv local("LOCALAPPDATA", dir.path());
  EXPECT_EQ(packageLinksDir(), dir.path() + "\\Microsoft\\WinGet\\Links");
  EXPECT_EQ(findPackageManager().name, "");
  ASSERT_TRUE(makeDirs(dir / "Microsoft/WindowsApps", 0755));
  ASSERT_TRUE(writeFile(dir / "Microsoft/WindowsApps/winget.exe", "", 0755));
  PackageManager found = findPackageManager();
  EXPECT_EQ(found.name, "WinGet");
  EXPECT_EQ(found.path, dir.path() + "\\Microsoft\\WindowsApps\\winget.exe");

  ScopedEnv relative("LOCALAPPDATA", "relative\\folder");
  EXPECT_EQ(packageLinksDir(), "");
  EXPECT_EQ(platformName(), "windows");
  EXPECT_EQ(pathListSeparator(), ';');
}

// The shell's programs come from the system's folders, whatever the search path offers first
// (the "tools" folder comes first there), and Explorer gets the folder quoted as one argument.
TEST(WindowsDesktop, ShellProgramsComeFromTheSystemFoldersAndTheFolderIsQuoted) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "explorer.exe", "", 0755));
  ASSERT_TRUE(writeFile(dir / "rundll32.exe", "", 0755));
  ScopedEnv path("PATH", dir.path() + ";" + getEnv("PATH"));
  wchar_t windowsDir[MAX_PATH], systemDir[MAX_PATH];
  ASSERT_GT(GetSystemWindowsDirectoryW(windowsDir, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryW(systemDir, MAX_PATH), 0u);
  EXPECT_EQ(explorerPath(), narrow(windowsDir) + "\\explorer.exe");
  EXPECT_EQ(rundll32Path(), narrow(systemDir) + "\\rundll32.exe");
  EXPECT_TRUE(isRegularFile(explorerPath()));
  EXPECT_TRUE(isRegularFile(rundll32Path()));

  for (const std::string folder : {"C:/Users/a,b", "C:/plain", "D:/J\xC3\xBCrgen/with space"}) {
    std::wstring line = explorerCommandLine(folder);
    std::wstring native = widen(folder);
    std::replace(native.begin(), native.end(), L'/', L'\\');
    EXPECT_TRUE(line.ends_with(L" \"" + native + L"\"")) << folder;
    int n = 0;
    wchar_t** args = CommandLineToArgvW(line.c_str(), &n);
    ASSERT_EQ(n, 2) << folder;
    EXPECT_EQ(narrow(args[0]), explorerPath());
    EXPECT_TRUE(args[1] == native) << folder;
    LocalFree(args);
  }
}

}  // namespace
}  // namespace marvolin

#include "platform/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void script(const std::string& path, const std::string& body, unsigned mode = 0755) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), mode);
}

// Waits, within a bound, for a file that a background program writes.
std::string awaitFile(const std::string& path) {
  for (int i = 0; i < 500 && !fs::exists(path + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProgramsTest : public testing::Test {
 protected:
  void SetUp() override { oldPath_ = getEnv("PATH"); }
  void TearDown() override { setEnv("PATH", oldPath_); }
  std::string oldPath_;
  TempDir dir_;
};

TEST_F(ProgramsTest, FindsExecutableFilesOnSearchPath) {
  fs::create_directories(dir_ / "one");
  fs::create_directories(dir_ / "two/tool");  // a folder of that name does not count
  script(dir_ / "one/plain", "", 0644);       // nor a file that cannot run
  script(dir_ / "two/plain", "");
  script(dir_ / "two/both", "");
  script(dir_ / "one/both", "");
  setEnv("PATH", "::" + (dir_ / "two/tool") + ":" + (dir_ / "one") + ":" + (dir_ / "two"));
  EXPECT_EQ(findProgram("both"), dir_ / "one/both");
  EXPECT_EQ(findProgram("plain"), dir_ / "two/plain");
  EXPECT_EQ(findProgram("tool"), "");
  EXPECT_EQ(findProgram("missing"), "");
  EXPECT_EQ(findProgram(dir_ / "two/both"), dir_ / "two/both");
}

TEST_F(ProgramsTest, StartsDetachedWithArgumentsAndNothingInherited) {
  int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  setEnv("PATH", dir_.path() + ":/usr/bin:/bin");
  std::string out = dir_ / "out";
  script(dir_ / "reporter",
         "echo \"$1|$2\" > " + out + "; ls /proc/$$/fd >> " + out + "; touch " + out + ".done");
  auto started = startDetached("reporter", {"a b", "--x"});
  ASSERT_TRUE(started) << started.error().text();
  std::string seen = awaitFile(out);
  ::close(leaked);
  EXPECT_TRUE(seen.starts_with("a b|--x\n")) << seen;
  EXPECT_EQ(seen.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << seen;
  auto missing = startDetached("no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("executable file not found"), std::string::npos);
}

}  // namespace
}  // namespace marvolin

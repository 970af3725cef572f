#include "platform/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace marvolin {
namespace {

struct CleanCase {
  std::string in, want;
};

class CleanPathTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, RemovesDotsAndDoubledSeparators) {
  EXPECT_EQ(cleanPath(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         testing::Values(CleanCase{"", "."}, CleanCase{"/", "/"},
                                         CleanCase{"//a//b/", "/a/b"}, CleanCase{"/a/./b/../c", "/a/c"},
                                         CleanCase{"/../..", "/"}, CleanCase{"a/../../b", "../b"},
                                         CleanCase{"./a/", "a"}, CleanCase{"a/..", "."},
                                         CleanCase{"/a/b/../../..", "/"}));

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

TEST(Path, MakesAbsoluteAgainstWorkingFolder) {
  const std::string workDir = std::filesystem::current_path().generic_string();
  // On Windows a path rooted without a drive is on the working folder's drive.
  const std::string root = windows ? std::filesystem::current_path().root_name().generic_string() + "/" : "/";
  EXPECT_EQ(absolutePath("/x/../y"), root + "y");
  EXPECT_EQ(absolutePath("Downloads/./Vorn"), workDir + "/Downloads/Vorn");
  EXPECT_EQ(isAbsolutePath("/a"), !windows);
  EXPECT_FALSE(isAbsolutePath("a"));
  EXPECT_FALSE(isAbsolutePath(""));
}

#ifdef _WIN32
// Drives, shares and backslashes; the results are written with slashes.
TEST(Path, KnowsWindowsRoots) {
  for (const char* path : {"C:/a", "C:\\a", "c:/", "//server/share/x", "\\\\server\\share"})
    EXPECT_TRUE(isAbsolutePath(path)) << path;
  for (const char* path : {"C:a", "\\a", "a\\b"}) EXPECT_FALSE(isAbsolutePath(path)) << path;
  // What each path function gives, and what it should.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {cleanPath("C:\\a\\..\\b\\"), "C:/b"},
      {cleanPath("C:/../.."), "C:/"},
      {cleanPath("//server/share/a/../.."), "//server/share/"},
      {joinPath("C:\\a", "b"), "C:/a/b"},
      {dirName("C:\\x\\y.txt"), "C:/x"},
      {dirName("C:/y.txt"), "C:/"},
      {baseName("C:\\x\\y.txt"), "y.txt"},
      {baseName("C:/"), "C:/"},
      {absolutePath("D:/a/./b").value_or(""), "D:/a/b"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// "Z:" and "Z:tmp" name the working folder Windows keeps for drive Z, never a folder named "Z:".
TEST(Path, DriveRelativePathsResolveAsWindowsDoes) {
  const std::string workDir = std::filesystem::current_path().generic_string();
  const std::string drive = workDir.substr(0, 2);
  const std::string other = drive[0] == 'Y' || drive[0] == 'y' ? "X:" : "Y:";  // no working folder of its own
  const std::vector<std::pair<std::string, std::string>> cases = {
      {drive, workDir},
      {drive + "tmp", workDir + "/tmp"},
      {drive + "a\\..\\b", workDir + "/b"},
      {other, other + "/"},
      {other + "tmp", other + "/tmp"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(absolutePath(in).value_or("(error)"), want) << in;
}
#endif

TEST(Path, JoinsAndSplits) {
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(baseName("/a/b.txt"), "b.txt");
  EXPECT_EQ(baseName("b.txt"), "b.txt");
  EXPECT_EQ(baseName("/a/b/"), "b");
  EXPECT_EQ(dirName("/opt/marvolin/marvolin"), "/opt/marvolin");
  EXPECT_EQ(dirName("/marvolin"), "/");
  EXPECT_EQ(dirName("marvolin"), ".");
}

TEST(Path, KnowsPlainNames) {
  for (const char* name : {"0123456789abcdef01234567", "a.b", "..."}) EXPECT_TRUE(isPlainName(name)) << name;
  using namespace std::string_view_literals;
  for (std::string_view name : {""sv, "."sv, ".."sv, "a/b"sv, "../x"sv, "a\\b"sv, "a\0b"sv})
    EXPECT_FALSE(isPlainName(name)) << name;
}

}  // namespace
}  // namespace marvolin

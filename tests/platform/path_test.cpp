#include "platform/path.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Path, MakesAbsoluteAgainstWorkingFolder) {
  EXPECT_EQ(absolutePath("/x/../y"), "/y");
  EXPECT_EQ(absolutePath("Downloads/./Vorn"), std::filesystem::current_path().string() + "/Downloads/Vorn");
  EXPECT_TRUE(isAbsolutePath("/a"));
  EXPECT_FALSE(isAbsolutePath("a"));
  EXPECT_FALSE(isAbsolutePath(""));
}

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

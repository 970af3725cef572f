#include "media/tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

using test::TempDir;

TEST(Tools, FileExistsOnlyForARegularFile) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "file", "x", 0600));
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(fileExists(dir / "file"));
  for (const char* other : {"folder", "link", "pipe", "missing"}) EXPECT_FALSE(fileExists(dir / other)) << other;
}

TEST(Tools, InstalledLooksOnTheSearchPath) {
  EXPECT_TRUE(installed("sh"));
  EXPECT_FALSE(installed("marvolin-no-such-tool"));
}

TEST(Tools, TheRuntimeIsDenoElseNode) {
  struct Case {
    std::set<std::string> present;
    bool deno, runtime, aria2;
  } cases[] = {
      {{}, false, false, false},
      {{"node"}, false, true, false},
      {{"deno"}, true, true, false},
      {{"deno", "node", "aria2c"}, true, true, true},
  };
  for (const auto& c : cases) {
    auto tools = videoTools([&](const std::string& name) { return c.present.count(name) > 0; });
    EXPECT_EQ(tools.size(), 6u);
    EXPECT_EQ(tools["deno"], c.deno);
    EXPECT_EQ(tools["runtime"], c.runtime);
    EXPECT_EQ(tools["aria2"], c.aria2);
    EXPECT_FALSE(tools["yt-dlp"]);
  }
}

}  // namespace
}  // namespace marvolin

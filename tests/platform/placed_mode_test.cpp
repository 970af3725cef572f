#include "platform/placed_mode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>


#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

// A placed file gets 0666 less the umask in force, whatever mode it had as a work file.
TEST(PlacedMode, IsTheModeOfANewFileOfTheUser) {
  test::TempDir dir;
  std::string path = dir / "f";
  ASSERT_TRUE(writeFile(path, "x", 0600));
  mode_t saved = ::umask(022);
  for (auto [mask, mode] : {std::pair{022u, 0644u}, {077u, 0600u}, {002u, 0664u}, {0u, 0666u}}) {
    ::umask(mask);
    EXPECT_EQ(placedMode(), mode) << std::oct << mask;
    ASSERT_TRUE(givePlacedMode(path));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mask;
  }
  ::umask(saved);
  EXPECT_FALSE(givePlacedMode(dir / "missing"));
}

}  // namespace
}  // namespace marvolin

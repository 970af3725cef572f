// The lock that keeps a folder to one process, the same on every system. That it goes with a
// killed process is shown end to end (tests/e2e/startup_e2e_test.cpp).
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

TEST(FolderLock, IsHeldByOneHolderAtATime) {
  test::TempDir dir;
  auto first = FolderLock::take(dir / "lock");
  ASSERT_TRUE(first) << first.error().text();
  auto second = FolderLock::take(dir / "lock");
  ASSERT_FALSE(second);
  EXPECT_TRUE(is(second.error(), errLocked())) << second.error().text();
  EXPECT_TRUE(FolderLock::take(dir / "other")) << "another lock file is free";

  first->reset();
  EXPECT_TRUE(FolderLock::take(dir / "lock")) << "the lock goes with its holder";
  EXPECT_TRUE(exists(dir / "lock"));
}

TEST(FolderLock, ALockFileThatCannotBeMadeIsAnError) {
  test::TempDir dir;
  auto r = FolderLock::take(dir / "missing/lock");
  ASSERT_FALSE(r);
  EXPECT_FALSE(is(r.error(), errLocked())) << r.error().text();
}

}  // namespace
}  // namespace marvolin

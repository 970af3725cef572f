#include "platform/descriptors.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvolin {
namespace {

// In a child process, so that this one keeps its own limits.
TEST(Descriptors, TheSoftLimitIsRaisedToTheHardLimit) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max < 128) GTEST_SKIP() << "the hard limit leaves no room below it";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit low = original;
    low.rlim_cur = 64;
    bool lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0 && descriptorLimit() == 64;
    raiseDescriptorLimit();
    ::_exit(lowered && descriptorLimit() == original.rlim_max ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace marvolin

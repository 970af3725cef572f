#include "base/error.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(Error, IsRecognisedByIdentityThroughWraps) {
  static const Error stalled("The server stopped sending data.");
  Error sameText("The server stopped sending data.");
  Error wrapped = Error::wrap("Download failed.", Error::wrap("Range 3 failed.", stalled));
  EXPECT_TRUE(is(wrapped, stalled));
  EXPECT_TRUE(is(stalled, stalled));
  EXPECT_FALSE(is(sameText, stalled));
  EXPECT_FALSE(is(wrapped, sameText));
  EXPECT_FALSE(is(wrapped, Error()));
  EXPECT_EQ(wrapped.text(), "Download failed.");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->text(), "Range 3 failed.");
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    if (n % 2) return fail("odd");
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().text(), "odd");
  EXPECT_TRUE(Error().empty());
}

}  // namespace
}  // namespace marvolin

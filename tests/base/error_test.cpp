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

TEST(Error, AKindStaysWithItsErrorAndIsFoundThroughWraps) {
  static const Error marker("marker");
  Error full = Error::wrap("write /a: no space left on device", marker).withKind(ErrorKind::diskFull);
  EXPECT_EQ(full.kind(), ErrorKind::diskFull);
  EXPECT_EQ(full.text(), "write /a: no space left on device");
  EXPECT_TRUE(is(full, marker)) << "the cause stays";
  Error outer = Error::wrap("Cannot save.", full);
  EXPECT_EQ(outer.kind(), ErrorKind::other);
  ASSERT_NE(ofKind(outer, ErrorKind::diskFull), nullptr);
  EXPECT_EQ(ofKind(outer, ErrorKind::diskFull)->text(), full.text());
  EXPECT_EQ(ofKind(Error::wrap("Cannot save.", marker), ErrorKind::diskFull), nullptr);
  EXPECT_EQ(ofKind(Error(), ErrorKind::diskFull), nullptr);
}

TEST(Error, TheSystemsNumberStaysWithItsErrorBesideTheKind) {
  static const Error marker("marker");
  Error full = Error::wrap("write /a: no space left on device", marker).withCode(28);
  EXPECT_EQ(full.code(), 28);
  EXPECT_TRUE(is(full, marker)) << "the cause stays";
  Error kinded = full.withKind(ErrorKind::diskFull);
  EXPECT_EQ(kinded.code(), 28) << "a kind keeps the number";
  EXPECT_EQ(kinded.withCode(5).kind(), ErrorKind::diskFull) << "and a number the kind";
  EXPECT_EQ(Error::wrap("Cannot save.", kinded).code(), 0) << "the number is the very error's own";
  EXPECT_EQ(Error().code(), 0);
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

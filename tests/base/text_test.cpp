#include "base/text.h"

#include <gtest/gtest.h>

#include "platform/random.h"

namespace marvolin {
namespace {

TEST(Text, FoldsAsciiCase) {
  EXPECT_EQ(toLower("MaGnEt:?Ä"), "magnet:?Ä");
  EXPECT_EQ(toUpper("con.txt"), "CON.TXT");
  EXPECT_TRUE(equalFold("Content-Type", "content-type"));
  EXPECT_FALSE(equalFold("abc", "abcd"));
  EXPECT_TRUE(startsWithFold("HTTPS://x", "https://"));
  EXPECT_TRUE(containsFold("magnet:?XT=URN:BTIH:1", "xt=urn:bt"));
}

TEST(Text, TrimsAndSplits) {
  EXPECT_EQ(trimSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimSpace("   "), "");
  std::vector<std::string_view> want{"a", "", "b", ""};
  EXPECT_EQ(split("a::b:", ':'), want);
}

TEST(Text, WritesBytesAsLowercaseHex) {
  EXPECT_EQ(hexLower(""), "");
  EXPECT_EQ(hexLower(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
}

TEST(Text, ComparesSecrets) {
  std::string key = random(24);
  EXPECT_TRUE(constantTimeEqual(key, std::string(key)));
  std::string other = key;
  other[47] = other[47] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(constantTimeEqual(key, other));
  EXPECT_FALSE(constantTimeEqual(key, key.substr(0, 47)));
  EXPECT_FALSE(constantTimeEqual("", "x"));
  EXPECT_TRUE(constantTimeEqual("", ""));
}

}  // namespace
}  // namespace marvolin

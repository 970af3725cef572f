#include "base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace marvolin {
namespace {

std::vector<char32_t> decodeAll(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(decodeUtf8(s, i));
  return out;
}

struct DecodeCase {
  std::string bytes;
  std::vector<char32_t> want;
};

class Utf8Test : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Test, DecodesOrReplacesByteByByte) { EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    testing::Values(DecodeCase{"a\u00e9\u20ac\U0001F600", {'a', 0xE9, 0x20AC, 0x1F600}},
                    DecodeCase{"\xff", {0xFFFD}},                          // never a lead byte
                    DecodeCase{"\x80z", {0xFFFD, 'z'}},                    // a lone continuation
                    DecodeCase{"\xe2\x82", {0xFFFD, 0xFFFD}},              // cut off by the end
                    DecodeCase{"\xe2\x82z", {0xFFFD, 0xFFFD, 'z'}},        // cut off by a letter
                    DecodeCase{"\xc0\xaf", {0xFFFD, 0xFFFD}},              // overlong "/"
                    DecodeCase{"\xe0\x80\xaf", {0xFFFD, 0xFFFD, 0xFFFD}},  // overlong "/"
                    DecodeCase{"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
                    DecodeCase{"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}));  // above U+10FFFF

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t c : {char32_t{'x'}, char32_t{0x7FF}, char32_t{0xFFFF}, char32_t{0x10FFFF}}) {
    std::string s;
    appendUtf8(s, c);
    std::size_t i = 0;
    EXPECT_EQ(decodeUtf8(s, i), c);
    EXPECT_EQ(i, s.size());
  }
  std::string s;
  appendUtf8(s, 0xD800);
  EXPECT_EQ(s, "\uFFFD");
}

}  // namespace
}  // namespace marvolin

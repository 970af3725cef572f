// The rules every number read from text follows: decimal digits with an optional minus, nothing
// else around them for a whole number, whatever follows for a leading one, and none that does
// not fit its type.
#include "base/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace marvolin {
namespace {

template <class T>
struct NumberCase {
  const char* text;
  std::optional<T> whole;    // parseNumber
  std::optional<T> leading;  // parseLeadingNumber
};

TEST(Number, WholeAndLeadingIntegers) {
  const NumberCase<int> cases[] = {
      {"0", 0, 0},
      {"17839", 17839, 17839},
      {"-5", -5, -5},
      {"-0", 0, 0},
      {"007", 7, 7},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+5", std::nullopt, std::nullopt},  // no plus sign
      {" 5", std::nullopt, std::nullopt},  // no space before
      {"5 ", std::nullopt, 5},             // nor after, unless what follows is left alone
      {"200 OK", std::nullopt, 200},
      {"20x", std::nullopt, 20},
      {"x20", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, 1},
      {"0x10", std::nullopt, 0},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", std::nullopt, std::nullopt},  // past int
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseNumber<int>(c.text), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(parseLeadingNumber<int>(c.text), c.leading) << '"' << c.text << '"';
  }
}

TEST(Number, WidthsAndSignednessOfTheType) {
  EXPECT_EQ(parseNumber<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parseNumber<std::int64_t>("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parseNumber<std::uint64_t>("9223372036854775808"), 9223372036854775808ULL);
  EXPECT_EQ(parseNumber<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parseNumber<std::uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(parseNumber<std::int32_t>("120"), 120);
}

TEST(Number, FloatingPoint) {
  EXPECT_EQ(parseNumber<double>("1.5"), 1.5);
  EXPECT_EQ(parseNumber<double>("2e3"), 2000.0);
  EXPECT_EQ(parseNumber<double>("-0.25"), -0.25);
  EXPECT_EQ(parseNumber<double>("12"), 12.0);
  EXPECT_EQ(parseNumber<double>("1.5MiB"), std::nullopt);
  EXPECT_EQ(parseNumber<double>("+1"), std::nullopt);
  EXPECT_EQ(parseNumber<double>(""), std::nullopt);
  EXPECT_EQ(parseNumber<double>("NA"), std::nullopt);
  ASSERT_TRUE(parseNumber<double>("inf"));
  EXPECT_TRUE(std::isinf(*parseNumber<double>("inf")));
  ASSERT_TRUE(parseNumber<double>("nan"));
  EXPECT_TRUE(std::isnan(*parseNumber<double>("nan")));
  EXPECT_EQ(parseNumber<double>("1e999"), std::nullopt);  // does not fit a double
}

}  // namespace
}  // namespace marvolin

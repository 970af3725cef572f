// Numbers read from text, all by the rules of std::from_chars: decimal digits with an optional
// "-" (no "+", no spaces, no "0x"), and for floating-point types also a fraction, an exponent,
// "inf" and "nan". A number that does not fit its type is none.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace marvolin {

// The number at the start of `text`, whatever follows it; none when `text` does not begin with one.
template <class T>
std::optional<T> parseLeadingNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// The whole of `text` as a number; none when it is empty or anything else is in it.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace marvolin

// UTF-8 decoding and encoding in the lenient form the engine needs: a byte that does not start
// a valid sequence stands for U+FFFD on its own, so every input decodes to something.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvolin {

inline constexpr char32_t replacementChar = 0xFFFD;

// Decodes the code point that starts at s[i] and moves i past it. Overlong forms, surrogates,
// values above U+10FFFF and cut sequences give U+FFFD and move i by one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i);
void appendUtf8(std::string& out, char32_t c);
// The longest start of `s` of at most `maxBytes` bytes that does not end inside a character.
std::string_view wholeCharacterPrefix(std::string_view s, std::size_t maxBytes);

}  // namespace marvolin

// Small text helpers shared by every subsystem.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

std::string toLower(std::string_view s);  // ASCII letters only
std::string toUpper(std::string_view s);  // ASCII letters only
bool equalFold(std::string_view a, std::string_view b);  // ASCII case-insensitive equality
bool startsWithFold(std::string_view s, std::string_view prefix);
bool containsFold(std::string_view s, std::string_view needle);
// Removes ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
std::string_view trimSpace(std::string_view s);
std::vector<std::string_view> split(std::string_view s, char sep);
// Each byte of `bytes` as two lowercase hex digits.
std::string hexLower(std::string_view bytes);
// Compares two secrets in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace marvolin

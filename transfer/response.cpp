/*
 * Looks up and replaces HTTP fields and reads the total from a Content-Range value. Both header
 * methods go through fieldValue, so an absent field looks the same as an empty one.
 */
#include "transfer/response.h"

#include <algorithm>

#include "base/number.h"
#include "base/text.h"

namespace marvolin {

std::string fieldValue(const HttpFields& fields, std::string_view name) {
  auto it =
      std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return equalFold(f.first, name); });
  return it == fields.end() ? std::string() : it->second;
}

std::optional<std::int64_t> rangeTotal(std::string_view contentRange) {
  std::size_t slash = contentRange.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // "bytes 0-99/1234" leaves "1234" to parse.
  return parseNumber<std::int64_t>(contentRange.substr(slash + 1));
}

void OutgoingRequest::set(std::string_view name, std::string value) {
  // Every field of that name goes, and the new one is added last.
  std::erase_if(headers, [&](const auto& f) { return equalFold(f.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::string OutgoingRequest::header(std::string_view name) const { return fieldValue(headers, name); }

std::string Response::header(std::string_view name) const { return fieldValue(headers, name); }

}  // namespace marvolin

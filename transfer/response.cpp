#include "transfer/response.h"

#include <algorithm>

#include "base/text.h"

namespace marvolin {

namespace {
std::string firstValue(const HttpFields& fields, std::string_view name) {
  auto it =
      std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return equalFold(f.first, name); });
  return it == fields.end() ? std::string() : it->second;
}
}  // namespace

void OutgoingRequest::set(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& f) { return equalFold(f.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::string OutgoingRequest::header(std::string_view name) const { return firstValue(headers, name); }

std::string Response::header(std::string_view name) const { return firstValue(headers, name); }

}  // namespace marvolin

#include "api/form.h"

#include <boost/url/pct_string_view.hpp>
#include <optional>

#include "base/text.h"

namespace marvolin {

namespace {

bool urlencoded(const HttpRequest& req) {
  std::string type = req.header("Content-Type");
  auto semicolon = type.find(';');
  return equalFold(trimSpace(type.substr(0, semicolon)), "application/x-www-form-urlencoded");
}

std::optional<std::string> decodeFormText(std::string_view encoded) {
  auto text = boost::urls::make_pct_string_view(encoded);
  if (!text) return std::nullopt;
  return text->decode(boost::urls::encoding_opts(true));
}

std::string fieldValue(std::string_view encoded, std::string_view name) {
  for (auto pair : split(encoded, '&')) {
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    auto equals = pair.find('=');
    auto key = decodeFormText(pair.substr(0, equals));
    if (!key || *key != name) continue;
    auto value =
        decodeFormText(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (value) return *value;
  }
  return {};
}

}  // namespace

std::string formValue(const HttpRequest& req, std::string_view name) {
  if (req.bodyTooLarge || !urlencoded(req)) return {};
  return fieldValue(req.body, name);
}

std::string queryValue(std::string_view query, std::string_view name) { return fieldValue(query, name); }

}  // namespace marvolin

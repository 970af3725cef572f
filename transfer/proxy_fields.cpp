#include "transfer/proxy_fields.h"

#include <vector>

#include "base/text.h"

namespace marvolin {

namespace {

namespace http = boost::beast::http;

bool framing(std::string_view name) { return equalFold(name, "Content-Length") || equalFold(name, "Transfer-Encoding"); }

}  // namespace

std::string passedFields(const http::fields& fields, std::initializer_list<std::string_view> alsoDropped) {
  std::vector<std::string> dropped = {"Connection", "Keep-Alive", "Proxy-Connection"};
  dropped.insert(dropped.end(), alsoDropped.begin(), alsoDropped.end());
  auto [first, last] = fields.equal_range(http::field::connection);
  for (auto it = first; it != last; ++it)
    for (std::string_view option : split(it->value(), ','))
      if (auto name = trimSpace(option); !name.empty() && !framing(name)) dropped.emplace_back(name);

  std::string out;
  for (const auto& field : fields) {
    bool drop = false;
    for (const auto& name : dropped) drop = drop || equalFold(field.name_string(), name);
    if (!drop) out.append(field.name_string()).append(": ").append(field.value()).append("\r\n");
  }
  return out;
}

}  // namespace marvolin

#include "transfer/http3/alt_svc.h"

#include "base/text.h"

namespace marvolin {

bool offersHttp3(const Response& r, const std::string& port) {
  const std::string offer = "h3=\":" + port + "\"";
  for (const auto& [name, value] : r.headers)
    if (equalFold(name, "Alt-Svc") && value.find(offer) != std::string::npos) return true;
  return false;
}

}  // namespace marvolin

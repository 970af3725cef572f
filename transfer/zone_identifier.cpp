#include "transfer/zone_identifier.h"

#include "model/names.h"

namespace marvolin {

namespace {

void addUrl(std::string& out, const char* key, std::string_view url) {
  auto parsed = valid(url);
  if (!parsed) return;
  // The parsed form, percent-encoded as the request sent it; a link with a line break is refused.
  out += key;
  out += "=";
  out += parsed->buffer();
  out += "\r\n";
}

}  // namespace

std::string zoneIdentifier(std::string_view hostUrl, std::string_view referrerUrl) {
  std::string out = "[ZoneTransfer]\r\nZoneId=3\r\n";
  addUrl(out, "ReferrerUrl", referrerUrl);
  addUrl(out, "HostUrl", hostUrl);
  return out;
}

}  // namespace marvolin

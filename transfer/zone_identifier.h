// The text of the Mark of the Web that finishing gives every placed file, as browsers write it.
#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// "[ZoneTransfer]", "ZoneId=3" (the internet zone), then "ReferrerUrl=" and "HostUrl=" for the
// page and the link when each is a valid HTTP(S) link; lines end in CRLF. Anything else (a magnet
// link, an empty referrer) is left out rather than written.
std::string zoneIdentifier(std::string_view hostUrl, std::string_view referrerUrl);

}  // namespace marvolin

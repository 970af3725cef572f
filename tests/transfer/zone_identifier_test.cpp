#include "transfer/zone_identifier.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(ZoneIdentifier, NamesTheInternetZoneThePageAndTheLinkAsBrowsersDo) {
  struct Case {
    std::string host, referrer, want;
  } cases[] = {
      {"https://example.com/a.zip", "https://example.com/page",
       "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.com/page\r\nHostUrl=https://example.com/a.zip\r\n"},
      {"http://example.com/a b.zip", "", "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=http://example.com/a%20b.zip\r\n"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "not a link", "[ZoneTransfer]\r\nZoneId=3\r\n"},
      // A link with a line break is no link: it can never start a line of its own in the stream.
      {"https://example.com/x\r\nZoneId=0", "https://example.com/\nZoneId=0", "[ZoneTransfer]\r\nZoneId=3\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(zoneIdentifier(c.host, c.referrer), c.want) << c.host;
}

}  // namespace
}  // namespace marvolin

// Validators, HTTP dates and the retry time of busy answers, as tables of cases.
#include <gtest/gtest.h>

#include "transfer/backoff.h"
#include "transfer/http_date.h"
#include "transfer/validators.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;

// A length of -1 stands for an answer that did not state one.
Response with(HttpFields headers, int status = 200, std::int64_t length = -1) {
  Response r;
  r.status = status;
  r.headers = std::move(headers);
  r.length = length;
  return r;
}

TEST(HttpDate, ReadsTheThreeForms) {
  const auto when = WallClock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    std::string text;
    bool ok;
  };
  // The last four must fail: a zone other than GMT, a day the month does not have, which must not
  // roll over into March, a date without a time, and an empty text. The two-digit year 94 is read
  // as 1994.
  for (const Case& c :
       {Case{"Sun, 06 Nov 1994 08:49:37 GMT", true}, Case{"Sunday, 06-Nov-94 08:49:37 GMT", true},
        Case{"Sun Nov  6 08:49:37 1994", true}, Case{"Sun, 06 Nov 1994 08:49:37 UTC", false},
        Case{"Sun, 31 Feb 1994 08:49:37 GMT", false}, Case{"06 Nov 1994", false}, Case{"", false}}) {
    auto t = parseHttpDate(c.text);
    EXPECT_EQ(t.has_value(), c.ok) << c.text;
    if (t && c.ok) {
      EXPECT_EQ(*t, when) << c.text;
    }
  }
}

TEST(Validators, TagAndStamp) {
  struct Case {
    HttpFields headers;
    std::string tag, stamp;
  };
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  // A weak tag, W/, gives no tag, so the stamp falls back to the date. The empty quoted tag is
  // still a tag, but a lone quote is not, and a date that cannot be read gives no stamp.
  for (const Case& c : {
           Case{{{"ETag", "\"abc\""}, {"Last-Modified", date}}, "\"abc\"", "\"abc\""},
           Case{{{"ETag", "W/\"abc\""}, {"Last-Modified", date}}, "", date},
           Case{{{"ETag", "\"\""}}, "\"\"", "\"\""},
           Case{{{"ETag", "\""}}, "", ""},
           Case{{{"Last-Modified", "yesterday"}}, "", ""},
           Case{{}, "", ""},
       }) {
    EXPECT_EQ(tag(with(c.headers)), c.tag);
    EXPECT_EQ(stamp(with(c.headers)), c.stamp);
  }
}

TEST(Validators, SameVersion) {
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  struct Case {
    HttpFields headers;
    std::string validator;
    bool same;
  };
  // Only a contradiction makes a different version. An empty validator, a missing header or a weak
  // tag proves nothing, so the answer passes as the same.
  for (const Case& c : {
           Case{{{"ETag", "\"x\""}}, "", true},
           Case{{}, "\"x\"", true},
           Case{{{"ETag", "\"x\""}}, "\"x\"", true},
           Case{{{"ETag", "\"y\""}}, "\"x\"", false},
           Case{{{"ETag", "W/\"y\""}}, "\"x\"", true},
           Case{{}, date, true},
           Case{{{"Last-Modified", date}}, date, true},
           Case{{{"Last-Modified", "Mon, 07 Nov 1994 08:49:37 GMT"}}, date, false},
       }) {
    EXPECT_EQ(sameVersion(with(c.headers), c.validator), c.same) << c.validator;
  }
}

TEST(Validators, Matches) {
  struct Case {
    int status;
    std::string range;
    std::int64_t length;
    bool match;
  };
  // Asks for the first byte of 1000. The status must be 206 and the total must be stated and
  // equal; a length may be missing, but 2 contradicts the one byte in the range.
  for (const Case& c : {Case{206, "bytes 0-0/1000", 1, true}, Case{206, "bytes 0-0/1000", -1, true},
                        Case{206, "bytes 0-0/1000", 2, false}, Case{200, "bytes 0-0/1000", 1, false},
                        Case{206, "bytes 0-0/*", 1, false}, Case{206, "bytes 0-0/999", 1, false}}) {
    EXPECT_EQ(matches(with({{"Content-Range", c.range}}, c.status, c.length), 0, 1, 1000), c.match)
        << c.range;
  }
}

TEST(Backoff, RetryTimes) {
  const auto now = WallClock::from_time_t(1800000000);
  const auto tenMinutes = now + 600s;
  std::time_t later = WallClock::to_time_t(tenMinutes);
  char date[64];
  std::tm gmt{};
  ::gmtime_r(&later, &gmt);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  struct Case {
    std::string retryAfter;
    WallClock::time_point until;
  };
  // Zero, negative, unreadable, past and absurdly large values all fall back to one second; the
  // largest is not cut down to some maximum.
  for (const Case& c : {Case{"", now + 1s}, Case{"0", now + 1s}, Case{"-5", now + 1s}, Case{"soon", now + 1s},
                        Case{"120", now + 120s}, Case{date, tenMinutes},
                        Case{"Sun, 06 Nov 1994 08:49:37 GMT", now + 1s}, Case{"99999999999", now + 1s}}) {
    // The time is passed in rather than read from the clock, so the results can be compared
    // exactly.
    Cooldown cd = backoff(with({{"Retry-After", c.retryAfter}}, 429), now);
    EXPECT_EQ(cd.code, 429);
    EXPECT_EQ(cd.until, c.until) << c.retryAfter;
  }
}

TEST(Backoff, TheErrorCarriesItsFields) {
  Cooldown cd{503, WallClock::from_time_t(1800000000)};
  Error err = Error::wrap("outer", cooldownError(cd));
  auto back = cooldownOf(err);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->code, 503);
  EXPECT_EQ(back->until, cd.until);
  EXPECT_TRUE(cooldownText(cd).starts_with("HTTP 503. Source is busy. Retry after "));
  EXPECT_TRUE(cooldownText(cd).ends_with("."));
  // The same words without the fields give nothing: the cooldown is carried by the error and not
  // parsed from its text.
  EXPECT_FALSE(cooldownOf(Error("HTTP 503. Source is busy.")));
}

}  // namespace
}  // namespace marvolin

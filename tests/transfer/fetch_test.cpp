// The request layer against the test origin: headers sent, ranges, the failure sentences, redirects,
// the dial policy and the stall detection of response bodies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "base/text.h"
#include "tests/transfer/engine_fixture.h"
#include "transfer/backoff.h"
#include "transfer/errors.h"
#include "transfer/fetch.h"
#include "transfer/timed_body.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

// The fetch tests stop at the response, below the download driver: the job supplies headers, while
// the address and range are passed in directly.
class FetchTest : public EngineFixture {
 protected:
  // Reads the whole body; returns it with the outcome of the last look.
  static std::pair<std::string, ReadResult> drain(Response& r) {
    // The bytes are appended before the outcome is looked at, so whatever arrived ahead of a
    // failure is returned too. The last result tells a clean end from an error.
    std::string out;
    for (;;) {
      ReadResult got = r.body->view(65536);
      out.append(got.data, got.n);
      r.body->consume(got.n);
      if (got.end || got.failed()) return {out, got};
    }
  }
};

TEST_F(FetchTest, SendsTheFixedHeadersAndTheRange) {
  origin.serve("/f", Route{.body = content(1000)});
  struct Case {
    std::int64_t from, to;
    std::string range;
    int status;
    std::size_t bytes;
  };
  // The range is half open: 100 to 200 asks for bytes=100-199, a hundred bytes. Equal bounds mean
  // no Range header and the whole body with status 200.
  for (const Case& c : {Case{0, 0, "", 200, 1000}, Case{0, 1, "bytes=0-0", 206, 1},
                        Case{100, 200, "bytes=100-199", 206, 100}}) {
    auto j = job("/f");
    j->Referer = "https://example.com/page";
    // The validator goes along only with a range, since If-Range has no meaning without one. It
    // matches the origin's, or the answer would be 200 and not 206.
    auto r = fetch(*engine, Context(), *j, j->URL, c.from, c.to, c.from < c.to ? "\"v1\"" : "");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->protocol, "HTTP/1.1");
    auto [body, last] = drain(*r);
    EXPECT_TRUE(last.end);
    // The expected bytes are cut from the same generated content at the start offset; as that
    // content varies by position, a wrong offset shows.
    EXPECT_EQ(body, content(1000).substr(static_cast<std::size_t>(c.from), c.bytes));
    Seen s = origin.seen("/f").back();
    EXPECT_EQ(s.range, c.range);
    EXPECT_EQ(s.headers["user-agent"], "Marvolin/1.12");
    // Without compression the offsets in a range are offsets in the file itself, which resuming
    // and checksums depend on.
    EXPECT_EQ(s.headers["accept-encoding"], "identity");
    EXPECT_EQ(s.headers["referer"], "https://example.com/page");
    EXPECT_EQ(s.ifRange, c.from < c.to ? "\"v1\"" : "");
    // libcurl adds an Accept header by itself unless told otherwise, so its absence has to be
    // checked.
    EXPECT_EQ(s.headers.count("accept"), 0u);
  }
}

TEST_F(FetchTest, JobHeadersMayReplaceTheUserAgentButNotTheEncoding) {
  origin.serve("/f", Route{.body = "x"});
  auto j = job("/f");
  // Of the three, the encoding is the one the job may not change: a gzip body would be saved as it
  // came and its ranges would count compressed bytes.
  j->mutableRun().headers = {{"User-Agent", "Track/2"}, {"Accept-Encoding", "gzip"}, {"X-Extra", "1"}};
  auto r = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
  ASSERT_TRUE(r);
  Seen s = origin.seen("/f").back();
  EXPECT_EQ(s.headers["user-agent"], "Track/2");
  EXPECT_EQ(s.headers["accept-encoding"], "identity");
  EXPECT_EQ(s.headers["x-extra"], "1");
}

// The headers of a video description come from whatever site the media tool looked at: each goes
// out as exactly one line, and none of them decides where or how the request is framed.
TEST_F(FetchTest, JobHeadersThatAreNotOneHeaderLineOrFrameTheRequestStayOff) {
  origin.serve("/f", Route{.body = "x"});
  struct Case {
    std::string name, value;
    bool sent;
  };
  // A tab inside a value is allowed. Dropped are values with a carriage return, line feed or NUL,
  // names that are empty or hold a space, colon or line break, and, in any letter case, headers
  // that set the host, the body length or the connection.
  const Case cases[] = {
      {"X-Fine", "a value\twith a tab", true},
      {"X-A", "b\r\nInjected: 1", false},
      {"X-Lf", "b\nInjected: 1", false},
      {"X-Cr", "b\rInjected: 1", false},
      {"X-Nul", std::string("a\0b", 3), false},
      {"Bad Name", "v", false},
      {"X:Colon", "v", false},
      {"X\r\nInjected", "1", false},
      {"", "v", false},
      {"Host", "evil.example", false},
      {"host", "evil.example", false},
      {"Content-Length", "5", false},
      {"Transfer-Encoding", "chunked", false},
      {"CONNECTION", "close", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto j = job("/f");
    // The second header is always a good one, so the test shows that a bad header is left out
    // alone and neither stops the request nor takes its neighbours along.
    j->mutableRun().headers = {{c.name, c.value}, {"X-Good", "1"}};
    auto r = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
    ASSERT_TRUE(r) << r.error().text();
    Seen s = origin.seen("/f").back();
    // The whole set of names is compared, so an "Injected" line that slipped through would fail
    // the case even though no check mentions it.
    std::set<std::string> expected = {"host", "user-agent", "accept-encoding", "x-good"};
    if (c.sent) expected.insert(toLower(c.name));
    std::set<std::string> names;
    for (const auto& [name, value] : s.headers) names.insert(name);
    EXPECT_EQ(names, expected);
    // The host must still be the origin's own address and port, also when the job tried to set
    // another one.
    EXPECT_EQ(s.headers["host"], "127.0.0.1:" + std::to_string(origin.port()));
    if (c.sent) {
      EXPECT_EQ(s.headers[toLower(c.name)], c.value);
    }
  }
  // A header of the engine's own that would not be one line stops the request before it is sent.
  auto j = job("/f");
  // A bad Referer is not dropped like a job header: it fails the request as a whole.
  j->Referer = "https://example.com/\r\nInjected: 1";
  // The route has been asked for in each case above, so the count is taken here and must not have
  // moved after the refused request.
  std::size_t before = origin.seen("/f").size();
  auto r = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Connection failed. Check the URL, network or TLS certificate and retry.");
  EXPECT_EQ(origin.seen("/f").size(), before);
}

TEST_F(FetchTest, ReusesItsConnection) {
  origin.serve("/f", Route{.body = content(5000)});
  auto j = job("/f");
  for (int i = 0; i < 5; ++i) {
    auto r = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
    ASSERT_TRUE(r);
    // An HTTP/1.1 connection can serve the next request only once the body before it has been read
    // to its end; without this line the count below could rise.
    drain(*r);
  }
  EXPECT_EQ(origin.connections(), 1u);
}

TEST_F(FetchTest, FailuresBecomeTheirSentences) {
  origin.serve("/gone", Route{.busy = 404});
  origin.serve("/busy", Route{.busy = 503, .retryAfter = "120"});
  origin.redirectChain("/eight", 8, "/ok");
  origin.redirectChain("/nine", 9, "/ok");
  origin.serve("/ok", Route{.body = "fine"});
  origin.serve("/ftp", Route{.location = "ftp://127.0.0.1/x"});
  const std::string connection = "Connection failed. Check the URL, network or TLS certificate and retry.";
  struct Case {
    std::string url;
    std::string sentence;  // "" for success
  };
  // Admitting loopback opens nothing else: localhost works, while the private address is refused.
  // Redirects may not leave HTTP for ftp. The .invalid domain is reserved and never resolves, and
  // the last address lacks its closing bracket.
  for (const Case& c : {
           Case{origin.url("/gone"), "Source returned HTTP 404. Check access or try a fresh link."},
           Case{origin.url("/eight/8"), ""},
           Case{origin.url("/nine/9"), connection},
           Case{origin.url("/ftp"), connection},
           Case{"http://192.168.1.10/file.bin", connection},
           Case{origin.urlAt("localhost", "/ok"), ""},
           Case{"http://name.invalid/file.bin",
                "Could not resolve the download host. Check DNS and the link."},
           Case{"http://[::1", "Invalid URL."},
       }) {
    // The address is passed separately, so the job's own URL is not what gets fetched here.
    auto r = fetch(*engine, Context(), *job("/ok"), c.url, 0, 0, "");
    if (c.sentence.empty()) {
      ASSERT_TRUE(r) << c.url << ": " << r.error().text();
      EXPECT_EQ(r->status, 200) << c.url;
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error().text(), c.sentence) << c.url;
    }
  }
  // A refusal is known by its kind, which fast video takes as a link that a fresh lookup may mend.
  origin.serve("/refused", Route{.busy = 403});
  auto refused = fetch(*engine, Context(), *job("/refused"), origin.url("/refused"), 0, 0, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Source returned HTTP 403. Check access or try a fresh link.");
  // The sentences for 403 and 404 differ only in the number, so callers have to go by the kind:
  // 403 is refused, 404 below is not.
  EXPECT_TRUE(ofKind(refused.error(), ErrorKind::refused));
  auto gone = fetch(*engine, Context(), *job("/gone"), origin.url("/gone"), 0, 0, "");
  ASSERT_FALSE(gone);
  EXPECT_FALSE(ofKind(gone.error(), ErrorKind::refused));
  auto busy = fetch(*engine, Context(), *job("/busy"), origin.url("/busy"), 0, 0, "");
  ASSERT_FALSE(busy);
  auto cooldown = cooldownOf(busy.error());
  ASSERT_TRUE(cooldown);
  EXPECT_EQ(cooldown->code, 503);
  // Retry-After gave 120 seconds from the moment of the answer; the 5 seconds of tolerance cover
  // the time spent since then.
  EXPECT_NEAR(std::chrono::duration<double>(cooldown->until - WallClock::now()).count(), 120, 5);
  // The sentence contains the time of the retry, so it is compared with one built from the same
  // cooldown and not with a fixed text.
  EXPECT_EQ(busy.error().text(), cooldownText(*cooldown));
}

TEST_F(FetchTest, LinksAndRedirectsWithSpacesAndLettersBeyondAsciiGoOutEncoded) {
  // The routes are registered in encoded form, so they are found only if the client encodes. A
  // space becomes %20, the bar %7C and é its two UTF-8 bytes %C3%A9, while the slashes stay.
  origin.serve("/a%20b%C3%A9", Route{.body = "plain"});
  origin.serve("/moved", Route{.location = "/dir/x y|é"});
  origin.serve("/dir/x%20y%7C%C3%A9", Route{.body = "moved"});
  // The first link is encoded before it is sent; the second is plain, but its redirect target
  // needs the same treatment.
  for (auto [link, want] :
       {std::pair{origin.url("/a bé"), "plain"}, std::pair{origin.url("/moved"), "moved"}}) {
    auto r = fetch(*engine, Context(), *job("/a"), link, 0, 0, "");
    ASSERT_TRUE(r) << link << ": " << r.error().text();
    EXPECT_EQ(r->status, 200) << link;
    EXPECT_EQ(drain(*r).first, want) << link;
  }
}

TEST_F(FetchTest, LoopbackIsRefusedWithoutTheSwitch) {
  engine->client = std::make_shared<HttpClient>(ClientOptions{DialPolicy{false}, redirects});
  origin.serve("/ok", Route{.body = "fine"});
  // Both the literal address and the name that resolves to it are tried, since a check of the
  // written link alone would let the name through.
  for (const std::string& url : {origin.url("/ok"), origin.urlAt("localhost", "/ok")}) {
    auto r = fetch(*engine, Context(), *job("/ok"), url, 0, 0, "");
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().text(), "Connection failed. Check the URL, network or TLS certificate and retry.");
  }
  // Counting connections, not requests, shows that the refusal comes before anything is dialed.
  EXPECT_EQ(origin.connections(), 0u);
}

TEST_F(FetchTest, ASilentBodyStallsAndAShortOneEndsEarly) {
  origin.serve("/stall", Route{.body = content(100000), .stallAfter = 1000});
  origin.serve("/short", Route{.body = content(1000), .shortBy = 100});
  auto stalled = fetch(*engine, Context(), *job("/stall"), origin.url("/stall"), 0, 0, "");
  ASSERT_TRUE(stalled);
  // The limit is shortened once the headers are there, so the test waits 300 ms for the stall and
  // the request itself keeps its normal time.
  timedBody(*stalled)->setTimeout(300ms);
  auto [got, last] = drain(*stalled);
  // The bytes sent before the silence are handed out first; the error follows only after them.
  EXPECT_EQ(got.size(), 1000u);
  EXPECT_TRUE(is(last.err, errStalled));
  EXPECT_EQ(last.err.text(), "Source stopped sending data. Retry to resume.");

  auto shortBody = fetch(*engine, Context(), *job("/short"), origin.url("/short"), 0, 0, "");
  ASSERT_TRUE(shortBody);
  auto [part, end] = drain(*shortBody);
  // Of the promised 1000 bytes 900 arrive, and the missing 100 must turn into an error, or a cut
  // file would pass as complete.
  EXPECT_EQ(part.size(), 900u);
  EXPECT_EQ(end.err.text(), "unexpected EOF");
}

TEST_F(FetchTest, StoppingTheContextEndsAWaitingRead) {
  origin.serve("/stall", Route{.body = content(100000), .stallAfter = 10});
  Context run;
  auto r = fetch(*engine, run, *job("/stall"), origin.url("/stall"), 0, 0, "");
  ASSERT_TRUE(r);
  // The fetch has already returned, so the stop meets the reader waiting for the body and not the
  // request being set up.
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    run.stop();
  });
  auto [got, last] = drain(*r);
  stopper.join();
  EXPECT_TRUE(last.failed());
  // A stopped read must be told apart from a source gone silent, because the two call for
  // different messages.
  EXPECT_FALSE(is(last.err, errStalled));
}

// A resolver that gives every name the IPv4 addresses listed.
Resolver resolvingTo(std::vector<std::string> ips) {
  // The list is captured by copy, because the resolver outlives the argument it was built from.
  return [ips](const Context&, const std::string&) -> Result<std::vector<sockaddr_storage>> {
    std::vector<sockaddr_storage> out;
    for (const auto& ip : ips) {
      // Only the family and address are filled in; the port stays 0, as dial is given the port
      // separately.
      sockaddr_storage ss{};
      auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
      v4->sin_family = AF_INET;
      inet_pton(AF_INET, ip.c_str(), &v4->sin_addr);
      out.push_back(ss);
    }
    return out;
  };
}

TEST(Dial, AvoidsAnAddressThatFailedAndStillFindsTheOther) {
  Origin origin;  // listens on 127.0.0.1 only, so 127.0.0.2 refuses
  DialPolicy policy{true, resolvingTo({"127.0.0.2", "127.0.0.1"})};
  // The rotation makes one of the first two dials start with the refusing address.
  for (int i = 0; i < 3; ++i) {
    // Each dial has to succeed, including the one that meets the refusing address first and must
    // go on to the next.
    auto c = dial(Context(), "two.test", origin.port(), policy);
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(c->ip, "127.0.0.1");
    ::close(c->fd);
  }
  // The failure is remembered outside the single dial, while the address that worked must not be
  // marked along with it.
  EXPECT_TRUE(badAddress("127.0.0.2"));
  EXPECT_FALSE(badAddress("127.0.0.1"));
}

TEST_F(FetchTest, AHostWithOnlyPrivateAddressesIsNeverDialed) {
  // The name resolves to a private address only, so the refusal rests on the resolved address and
  // not on how the link is written.
  engine->client =
      std::make_shared<HttpClient>(ClientOptions{DialPolicy{true, resolvingTo({"192.168.1.10"})}, redirects});
  auto r = fetch(*engine, Context(), *job("/f"), "http://private.test/file.bin", 0, 0, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Connection failed. Check the URL, network or TLS certificate and retry.");
  // The user reads the general sentence; the precise reason is kept one level down, as the cause
  // of the error.
  EXPECT_EQ(r.error().cause()->text(), "Cannot reach a public download server.");
}

}  // namespace
}  // namespace marvolin::test

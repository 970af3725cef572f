// The tools' proxy: what a request head may ask for, and the proxy itself on loopback in front of
// the test origin, under a policy that admits loopback and one that does not.
#include "transfer/tool_proxy.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/listener.h"
#include "tests/support/origin.h"
#include "tests/support/test_connection.h"
#include "transfer/proxy_request.h"
#include "transfer/proxy_response.h"

namespace marvolin {
namespace {

using namespace std::chrono_literals;

const std::string token = basicToken("marvolin", "s3cret");
// Ends its own line but not the head; each request adds the empty line that closes it.
const std::string auth = "Proxy-Authorization: Basic " + token + "\r\n";

// The lengths cover the padding: "a:b" is three bytes and needs none, while "ab:c" is four and
// ends in "==".
TEST(ProxyRequest, CredentialsAreTheBase64OfUserAndSecret) {
  EXPECT_EQ(basicToken("marvolin", "s3cret"), "bWFydm9saW46czNjcmV0");
  EXPECT_EQ(basicToken("a", "b"), "YTpi");
  EXPECT_EQ(basicToken("ab", "c"), "YWI6Yw==");
}

// A head that cannot be parsed gets 400 even without credentials, as the bare request line shows;
// one that parses but lacks the right credentials gets 407. The rows about bad targets carry valid
// credentials, so their 400 can only come from the target.
TEST(ProxyRequest, RefusalsTellTheStatus) {
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  // The longer token guards against comparing only a prefix. The doubled space after CONNECT makes
  // an empty target, and 70000 is above the highest port, 65535.
  const Case cases[] = {
      {"no credentials", "GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n\r\n", 407},
      {"wrong secret",
       "GET http://example.com/ HTTP/1.1\r\nProxy-Authorization: Basic " + basicToken("marvolin", "guess") +
           "\r\n\r\n",
       407},
      {"another scheme", "GET http://example.com/ HTTP/1.1\r\nProxy-Authorization: Bearer " + token + "\r\n\r\n",
       407},
      {"a longer token", "GET http://example.com/ HTTP/1.1\r\nProxy-Authorization: Basic " + token + "x\r\n\r\n",
       407},
      {"credentials and no target", "CONNECT  HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"not HTTP at all", "\x16\x03\x01\x02\x05\x01\x07\x01\xfc\r\n\r\n", 400},
      {"a bare request line", "GET\r\n\r\n", 400},
      {"a header without a colon", "GET http://example.com/ HTTP/1.1\r\nBroken\r\n" + auth + "\r\n", 400},
      {"CONNECT without a port", "CONNECT example.com HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"CONNECT to port 0", "CONNECT example.com:0 HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"CONNECT with a user", "CONNECT u@example.com:443 HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"an origin-form target", "GET /index.html HTTP/1.1\r\nHost: example.com\r\n" + auth + "\r\n", 400},
      {"HTTPS in absolute form", "GET https://example.com/ HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"FTP in absolute form", "GET ftp://example.com/f HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"a port out of range", "GET http://example.com:70000/ HTTP/1.1\r\n" + auth + "\r\n", 400},
      {"no host", "GET http:///x HTTP/1.1\r\n" + auth + "\r\n", 400},
  };
  for (const Case& c : cases) {
    ProxyVerdict v = judgeProxyRequest(c.head, token);
    // Asserted before std::get, which would throw on the other alternative and hide which case
    // failed.
    ASSERT_TRUE(std::holds_alternative<ProxyRefusal>(v)) << c.what;
    EXPECT_EQ(std::get<ProxyRefusal>(v).status, c.status) << c.what;
  }
}

TEST(ProxyRequest, ATunnelNamesItsHostAndPort) {
  // The brackets around an IPv6 address only set it apart from the port, so the host comes out
  // without them.
  for (auto [target, host, port] : {std::tuple{"example.com:443", "example.com", 443},
                                    std::tuple{"10.0.0.1:8080", "10.0.0.1", 8080},
                                    std::tuple{"[::1]:443", "::1", 443}}) {
    ProxyVerdict v = judgeProxyRequest(std::string("CONNECT ") + target + " HTTP/1.1\r\n" + auth + "\r\n", token);
    ASSERT_TRUE(std::holds_alternative<ProxyTarget>(v)) << target;
    const auto& t = std::get<ProxyTarget>(v);
    EXPECT_TRUE(t.tunnel);
    EXPECT_EQ(t.host, host);
    EXPECT_EQ(t.port, port);
    // A tunnel has no head to pass on: what follows CONNECT belongs to the client and the origin.
    EXPECT_EQ(t.head, "");
  }
}

TEST(ProxyRequest, AForwardedRequestGoesInOriginFormWithoutTheProxysHeaders) {
  // The target decides the Host line, so the client's "elsewhere.example" is replaced. Connection
  // names X-Hop, which makes that header good for one hop only, and it goes together with
  // Keep-Alive and the two proxy headers. Content-Length stays, because the origin needs it to
  // find the end of the body.
  ProxyVerdict v = judgeProxyRequest(
      "POST http://Example.com:8080/a%20b?q=1 HTTP/1.1\r\n"
      "Host: elsewhere.example\r\n" +
          auth +
          "Proxy-Connection: keep-alive\r\n"
          "Connection: keep-alive, X-Hop\r\n"
          "X-Hop: 1\r\n"
          "Keep-Alive: timeout=5\r\n"
          "User-Agent: tool/1\r\n"
          "Content-Length: 3\r\n"
          "\r\n",
      token);
  ASSERT_TRUE(std::holds_alternative<ProxyTarget>(v));
  const auto& t = std::get<ProxyTarget>(v);
  EXPECT_FALSE(t.tunnel);
  EXPECT_EQ(t.host, "Example.com");
  EXPECT_EQ(t.port, 8080);
  EXPECT_EQ(t.head,
            "POST /a%20b?q=1 HTTP/1.1\r\n"
            "Host: Example.com:8080\r\n"
            "User-Agent: tool/1\r\n"
            "Content-Length: 3\r\n"
            "Connection: close\r\n\r\n");

  // Without a path the origin is asked for "/", and without a port 80 is used and left out of the
  // Host line.
  ProxyVerdict bare = judgeProxyRequest("GET http://example.com HTTP/1.1\r\n" + auth + "\r\n", token);
  ASSERT_TRUE(std::holds_alternative<ProxyTarget>(bare));
  EXPECT_EQ(std::get<ProxyTarget>(bare).port, 80);
  EXPECT_EQ(std::get<ProxyTarget>(bare).head, "GET / HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n");
}

// Both answers state an empty body and a close, so the client does not wait for more on this
// connection.
TEST(ProxyRequest, TheChallengeComesWithA407Only) {
  EXPECT_EQ(refusalAnswer({407, "Proxy Authentication Required"}),
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"Marvolin\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(refusalAnswer({502, "Bad Gateway"}),
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(ProxyResponse, TheClientIsToldTheConnectionCloses) {
  EXPECT_EQ(closingResponseHead("HTTP/1.1 200 OK\r\nConnection: keep-alive, X-Hop\r\nKeep-Alive: timeout=5\r\n"
                                "X-Hop: 1\r\nContent-Length: 2\r\nETag: \"v1\"\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n");
  // Transfer-Encoding has to survive: the client needs it to decode the chunked body.
  EXPECT_EQ(closingResponseHead("HTTP/1.0 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n"),
            "HTTP/1.0 404 Not Found\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  // An interim answer is passed on unchanged, since the final one still has to come on the same
  // connection and a close announced here would be false.
  EXPECT_EQ(closingResponseHead("HTTP/1.1 100 Continue\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_TRUE(interimResponse("HTTP/1.1 100 Continue\r\n\r\n"));
  EXPECT_FALSE(interimResponse("HTTP/1.1 200 OK\r\n\r\n"));
  // An answer that does not start as HTTP, or has a header line without a colon, yields no head at
  // all rather than a repaired one.
  EXPECT_EQ(closingResponseHead("SSH-2.0-OpenSSH\r\n\r\n"), std::nullopt);
  EXPECT_EQ(closingResponseHead("HTTP/1.1 200 OK\r\nBroken\r\n\r\n"), std::nullopt);
}

// Each test gets a new fixture, so the origin's counts of requests and connections start at zero
// and can be compared exactly.
class ToolProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { origin.serve("/file", test::Route{.body = "the origin's bytes"}); }

  // The origin listens on loopback, so a test that wants to reach it passes true. On failure this
  // records the error and returns null; callers assert the pointer before they use it.
  std::unique_ptr<ToolProxy> open(bool allowLoopback, const Context& ctx = Context()) {
    auto proxy = ToolProxy::open(ctx, DialPolicy{allowLoopback});
    EXPECT_TRUE(proxy) << (proxy ? "" : proxy.error().text());
    return proxy ? std::move(*proxy) : nullptr;
  }
  static int portOf(const ToolProxy& p) { return std::stoi(p.address().substr(p.address().rfind(':') + 1)); }
  static std::string credentials(const ToolProxy& p) {
    return "Proxy-Authorization: Basic " + basicToken(ToolProxy::user, p.secret()) + "\r\n";
  }
  // The secret with its first character changed.
  static std::string otherSecret(std::string secret) {
    // A leading 0 becomes 1 and anything else becomes 0, so the result always differs from the
    // secret yet keeps its length. The secret must not be empty.
    secret[0] = secret[0] == '0' ? '1' : '0';
    return secret;
  }
  std::string originAuthority() const { return "127.0.0.1:" + std::to_string(origin.port()); }

  test::Origin origin;
};

TEST_F(ToolProxyTest, TheAddressCarriesTheUserAndAFreshSecret) {
  // Two proxies live at once, to show that the secret belongs to the one proxy and is not shared
  // by the process.
  auto a = open(true), b = open(true);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->secret().size(), 48u);
  EXPECT_NE(a->secret(), b->secret());
  // url() carries the credentials for the tool, while address() is the same place without them.
  EXPECT_EQ(a->url(), "http://marvolin:" + a->secret() + "@127.0.0.1:" + std::to_string(portOf(*a)));
  EXPECT_EQ(a->address().rfind("http://127.0.0.1:", 0), 0u);
}

TEST_F(ToolProxyTest, AnAbsoluteRequestIsForwardedWhenThePolicyAdmitsItsAddress) {
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  test::TestConnection c(portOf(*proxy));
  // The Host line is wrong on purpose: the origin must see the authority from the URL instead.
  ASSERT_TRUE(c.send("GET http://" + originAuthority() + "/file HTTP/1.1\r\nHost: x\r\n" + credentials(*proxy) +
                     "\r\n"));
  test::TestResponse r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "the origin's bytes");
  EXPECT_TRUE(c.closedWithin(5s)) << "one request per connection";
  auto seen = origin.seen("/file");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["host"], originAuthority());
  EXPECT_EQ(seen[0].headers.count("proxy-authorization"), 0u) << "the secret never leaves the proxy";
  EXPECT_FALSE(proxy->refused());
}

// An origin that keeps the connection open after its answer, whatever the request asked.
TEST_F(ToolProxyTest, AnOriginThatKeepsTheConnectionOpenCannotHaveTheClientsNextRequest) {
  test::Listener keeper("keeper", "127.0.0.1", 0);
  keeper.start([&](int fd) {
    char buf[4096];
    if (::recv(fd, buf, sizeof buf, 0) > 0) {
      // Promises keep-alive, which the proxy must not pass on as it stands.
      std::string answer = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok";
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      // Holds the connection open and drops whatever arrives, until the peer closes it or the
      // listener stops. An origin that closed by itself would leave nothing to test.
      while (!keeper.stopping() && ::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
    keeper.close(fd);
  });
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  test::TestConnection c(portOf(*proxy));
  ASSERT_TRUE(c.send("GET http://127.0.0.1:" + std::to_string(keeper.port()) + "/ HTTP/1.1\r\n" +
                     credentials(*proxy) + "\r\n"));
  test::TestResponse r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(r.header("connection"), "close") << "the client must ask again, through the proxy's judgement";
  EXPECT_EQ(r.header("keep-alive"), "");
}

TEST_F(ToolProxyTest, ATunnelCarriesBytesBothWays) {
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  test::TestConnection c(portOf(*proxy));
  // The tunnelled request rides in the same packet as CONNECT, as a client in a hurry sends it.
  ASSERT_TRUE(c.send("CONNECT " + originAuthority() + " HTTP/1.1\r\n" + credentials(*proxy) +
                     "\r\nGET /file HTTP/1.1\r\nHost: o\r\n\r\n"));
  // The proxy's answer to CONNECT has to come first; the origin's answer to the early GET follows
  // on the same connection.
  test::TestResponse established = c.readResponse(true);
  EXPECT_EQ(established.status, 200);
  test::TestResponse r = c.readResponse();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "the origin's bytes");
  ASSERT_TRUE(c.send("GET /file HTTP/1.1\r\nHost: o\r\n\r\n"));
  EXPECT_EQ(c.readResponse().body, "the origin's bytes") << "a tunnel keeps its connection";
  // The early request and the later one, each delivered once: the bytes that came along with
  // CONNECT were neither lost nor repeated.
  EXPECT_EQ(origin.requests("/file"), 2);
}

TEST_F(ToolProxyTest, AnAddressThePolicyRefusesIsNeverDialed) {
  auto proxy = open(false);
  ASSERT_TRUE(proxy);
  // Four ways to the same loopback: a literal address, a tunnel, a name that must be resolved
  // before it can be judged, and an IPv4 address mapped into IPv6. Each request needs its own
  // connection, as the proxy closes after a refusal.
  for (std::string request : {"GET http://" + originAuthority() + "/file HTTP/1.1\r\n",
                              "CONNECT " + originAuthority() + " HTTP/1.1\r\n",
                              "GET http://localhost:" + std::to_string(origin.port()) + "/file HTTP/1.1\r\n",
                              "CONNECT [::ffff:127.0.0.1]:" + std::to_string(origin.port()) + " HTTP/1.1\r\n"}) {
    test::TestConnection c(portOf(*proxy));
    ASSERT_TRUE(c.send(request + credentials(*proxy) + "\r\n"));
    EXPECT_EQ(c.readResponse().status, 502) << request;
  }
  EXPECT_TRUE(proxy->refused());
  // The 502 alone would not prove this, as a failed dial could look the same to the client.
  EXPECT_EQ(origin.connections(), 0u);
}

TEST_F(ToolProxyTest, ANameThatDoesNotResolveIsNoRefusal) {
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  test::TestConnection c(portOf(*proxy));
  // The .invalid domain is reserved and never resolves. The status is the same 502 as for a
  // refused address, so only refused() tells the two apart.
  ASSERT_TRUE(c.send("GET http://no-such-host.invalid/ HTTP/1.1\r\n" + credentials(*proxy) + "\r\n"));
  EXPECT_EQ(c.readResponse().status, 502);
  EXPECT_FALSE(proxy->refused());
}

TEST_F(ToolProxyTest, WithoutTheSecretNothingIsDialed) {
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  // One request has no credentials and the other a secret of the right length with one wrong
  // character. Loopback is admitted here, so only the missing secret can stop the dial.
  for (std::string head : {"GET http://" + originAuthority() + "/file HTTP/1.1\r\n\r\n",
                           "CONNECT " + originAuthority() + " HTTP/1.1\r\nProxy-Authorization: Basic " +
                               basicToken(ToolProxy::user, otherSecret(proxy->secret())) + "\r\n\r\n"}) {
    test::TestConnection c(portOf(*proxy));
    ASSERT_TRUE(c.send(head));
    test::TestResponse r = c.readResponse();
    EXPECT_EQ(r.status, 407);
    EXPECT_EQ(r.header("proxy-authenticate"), "Basic realm=\"Marvolin\"");
  }
  EXPECT_EQ(origin.connections(), 0u);
}

TEST_F(ToolProxyTest, MalformedAndOversizedHeadsAreAnsweredAndTheProxyGoesOn) {
  auto proxy = open(true);
  ASSERT_TRUE(proxy);
  const std::string garbage[] = {
      std::string("\x00\x01\x02\x03\r\n\r\n", 8),
      "GET http://" + originAuthority() + "/file HTTP/9.9\r\n" + credentials(*proxy) + "\r\n",
      "GET http://" + originAuthority() + "/file HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
      std::string(70000, 'x'),
  };
  for (const std::string& g : garbage) {
    test::TestConnection c(portOf(*proxy));
    // The result is ignored: the proxy may answer and close before it has taken all 70000 bytes.
    c.send(g);
    test::TestResponse r = c.readResponse();
    EXPECT_TRUE(r.status == 400 || r.status == 431) << r.status;
  }
  {
    // Stays open until the block ends, so the next connection also shows that an idle client does
    // not hold up the others.
    test::TestConnection silent(portOf(*proxy));  // says nothing, then goes
    test::TestConnection half(portOf(*proxy));
    half.send("GET http://");
    // Ends the input in the middle of the request line; the proxy must give up on the head instead
    // of waiting for the rest.
    half.shutdownWrite();
    EXPECT_TRUE(half.closedWithin(5s));
  }
  test::TestConnection c(portOf(*proxy));
  ASSERT_TRUE(c.send("GET http://" + originAuthority() + "/file HTTP/1.1\r\n" + credentials(*proxy) + "\r\n"));
  EXPECT_EQ(c.readResponse().body, "the origin's bytes");
  // Two of the bad heads also named /file, so a count of 1 shows that neither was forwarded.
  EXPECT_EQ(origin.requests("/file"), 1);
}

TEST_F(ToolProxyTest, StoppingTheRunClosesItsConnectionsAtOnce) {
  // The body is large and throttled, so the transfer is still under way when the run stops.
  origin.serve("/slow", test::Route{.body = std::string(1 << 20, 'b'), .throttle = 1024});
  Context run;
  auto proxy = open(true, run);
  ASSERT_TRUE(proxy);
  // One connection for each state a stop can meet: an open tunnel, an answer being forwarded, and
  // a head that is not finished. Reading the first two answers before the stop makes sure those
  // states are reached.
  test::TestConnection tunnel(portOf(*proxy)), forwarded(portOf(*proxy)), waiting(portOf(*proxy));
  ASSERT_TRUE(tunnel.send("CONNECT " + originAuthority() + " HTTP/1.1\r\n" + credentials(*proxy) + "\r\n"));
  ASSERT_EQ(tunnel.readResponse(true).status, 200);
  ASSERT_TRUE(forwarded.send("GET http://" + originAuthority() + "/slow HTTP/1.1\r\n" + credentials(*proxy) +
                             "\r\n"));
  ASSERT_EQ(forwarded.readResponse(true).status, 200);
  waiting.send("GET http://");
  auto stoppedAt = std::chrono::steady_clock::now();
  run.stop();
  EXPECT_TRUE(tunnel.closedWithin(5s));
  EXPECT_TRUE(forwarded.closedWithin(5s));
  EXPECT_TRUE(waiting.closedWithin(5s));
  // Each wait above may take up to 5 s by itself; this limits all three together.
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 5s);
  test::TestConnection late(portOf(*proxy));
  // Either outcome passes, because the system can complete a connection that the proxy will never
  // accept.
  EXPECT_TRUE(!late.connected() || late.closedWithin(5s)) << "nothing is accepted after a stop";
}

}  // namespace
}  // namespace marvolin

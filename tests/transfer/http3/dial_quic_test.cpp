// QUIC connections obey the same address rules as TCP ones: only admitted addresses, in the
// resolver's order, and loopback only when the policy allows it (tests and benchmarks).
#include "transfer/http3/dial_quic.h"

#include <gtest/gtest.h>

#include "platform/socket.h"
#include "transfer/client.h"
#include "transfer/redirects.h"

namespace marvolin::test {
namespace {

sockaddr_storage address(const std::string& ip) {
  sockaddr_storage ss{};
  if (ip.find(':') != std::string::npos) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
  }
  return ss;
}

DialPolicy resolvingTo(std::vector<std::string> ips, bool allowLoopback = false) {
  DialPolicy p;
  p.allowLoopback = allowLoopback;
  p.resolve = [ips](const Context&, const std::string&) -> Result<std::vector<sockaddr_storage>> {
    std::vector<sockaddr_storage> out;
    for (const auto& ip : ips) out.push_back(address(ip));
    return out;
  };
  return p;
}

const std::string kUnreachable = "Cannot reach a public download server over QUIC.";

TEST(DialQuic, KeepsOnlyAdmittedAddressesInTheResolversOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> resolved;
    bool allowLoopback;
    std::vector<std::string> kept;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"public ones in order",
       {"93.184.216.34", "2606:2800:220:1::1", "8.8.4.4"},
       false,
       {"93.184.216.34", "2606:2800:220:1::1", "8.8.4.4"}},
      {"private and special ones dropped",
       {"10.1.2.3", "192.168.1.10", "172.16.0.1", "169.254.1.1", "fe80::1", "fc00::1", "224.0.0.1", "0.0.0.0",
        "::", "255.255.255.255", "100.64.0.1", "::10.0.0.1", "64:ff9b::a00:1", "2001:db8::1",
        "93.184.216.34"},
       false,
       {"93.184.216.34"}},
      {"only private", {"192.168.1.10"}, false, {}},
      {"loopback refused", {"127.0.0.1", "::1"}, false, {}},
      {"loopback admitted for tests, IPv6 loopback still not", {"::1", "127.0.0.1"}, true, {"127.0.0.1"}},
      {"an IPv4-mapped private address", {"::ffff:192.168.1.10"}, false, {}},
  };
  for (const Case& c : cases) {
    auto kept = dialQUIC(Context(), "host.example", resolvingTo(c.resolved, c.allowLoopback));
    if (c.kept.empty()) {
      ASSERT_FALSE(kept) << c.name;
      EXPECT_EQ(kept.error().text(), kUnreachable) << c.name;
    } else {
      ASSERT_TRUE(kept) << c.name;
      EXPECT_EQ(*kept, c.kept) << c.name;
    }
  }
}

TEST(DialQuic, ALookupFailureIsReturnedAsItIs) {
  auto r = dialQUIC(Context(), "name.invalid", DialPolicy{});
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), errLookup));
}

TEST(DialQuic, AnHttp3ClientNeverSendsToLoopbackUnlessAllowed) {
  HttpClient client(ClientOptions{.dial = DialPolicy{false}, .checkRedirect = redirects, .http3 = true});
  auto r = client.send(Context(), OutgoingRequest{"https://127.0.0.1:9/f", {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kUnreachable);
}

}  // namespace
}  // namespace marvolin::test

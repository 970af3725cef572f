#include "api/address_classes.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(AddressClasses, PrivateIPv4AddressesAreListedAndNothingElse) {
  std::vector<std::string> interfaces = {
      "127.0.0.1",  "192.168.1.20", "169.254.3.4", "fe80::1", "10.1.2.3",      "::ffff:172.16.0.9",
      "172.32.0.1", "8.8.8.8",      "fd00::5",     "::1",     "172.31.255.255"};
  EXPECT_EQ(privateIPv4Of(interfaces),
            (std::vector<std::string>{"192.168.1.20", "10.1.2.3", "172.16.0.9", "172.31.255.255"}));
  EXPECT_TRUE(privateIPv4Of({}).empty());
}

TEST(AddressClasses, LoopbackOrPrivatePeers) {
  struct Case {
    const char* ip;
    bool inside;
  };
  for (const Case& c :
       {Case{"127.0.0.1", true}, Case{"127.8.0.1", true}, Case{"::1", true}, Case{"10.0.0.1", true},
        Case{"172.20.1.1", true}, Case{"192.168.0.1", true}, Case{"::ffff:10.0.0.1", true},
        Case{"fd12::1", true}, Case{"203.0.113.9", false}, Case{"169.254.1.1", false},
        Case{"2001:db8::1", false}, Case{"", false}, Case{"not an address", false}, Case{"10.0.0.1 ", false}})
    EXPECT_EQ(loopbackOrPrivate(c.ip), c.inside) << c.ip;
}

}  // namespace
}  // namespace marvolin

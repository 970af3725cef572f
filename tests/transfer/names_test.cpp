// File names from "Content-Disposition", the free names of placement and the admitted addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "transfer/dial.h"
#include "transfer/disposition.h"
#include "transfer/finish.h"

namespace marvolin {
namespace {

TEST(Disposition, Names) {
  struct Case {
    std::string value;
    std::optional<std::string> name;
  };
  for (const Case& c : {
           Case{"attachment; filename=a.txt", "a.txt"},
           Case{"attachment; filename=\"../a:b.txt\"", "../a:b.txt"},
           Case{"Attachment; FileName=\"q\\\"uote\"", "q\"uote"},
           Case{"attachment; filename*=UTF-8''%E2%82%AC.txt", "\u20ac.txt"},
           Case{"attachment; filename=x; filename*=utf-8'en'y%20z", "y z"},
           Case{"attachment; filename=x; filename*=latin-1''y", "x"},
           Case{"attachment; filename=x; filename*=UTF-8''%zz", "x"},
           Case{"attachment; filename*0=\"a\"; filename*1=\"b.txt\"", "ab.txt"},
           Case{"attachment; filename*0*=UTF-8''%E2%82%AC; filename*1*=%20rates.txt", "\u20ac rates.txt"},
           Case{"attachment; filename*0*=UTF-8''a; filename*1=\"b.txt\"", "ab.txt"},
           Case{"attachment; filename=x; filename*0*=UTF-8''a; filename*1*=%zz", "x"},
           Case{"attachment; filename=a; filename=b", std::nullopt},
           Case{"attachment; filename=a b", std::nullopt},
           Case{"attachment;", std::nullopt},
           Case{"inline; filename=a.txt;", "a.txt"},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(dispositionName(c.value), c.name) << c.value;
  }
}

TEST(FreeNames, Candidates) {
  struct Case {
    std::string name;
    int j;
    std::string candidate;
  };
  for (const Case& c : {Case{"report.pdf", 1, "report.pdf"}, Case{"report.pdf", 2, "report (2).pdf"},
                        Case{"movie.mkv", 3, "movie (3).mkv"},
                        Case{"archive.tar.gz", 2, "archive.tar (2).gz"}, Case{"README", 2, "README (2)"},
                        Case{"download", 2, "download (2)"}, Case{".profile", 2, " (2).profile"}}) {
    EXPECT_EQ(candidateName(c.name, c.j), c.candidate);
  }
}

TEST(DialPolicy, AdmitsOnlyPublicAddresses) {
  struct Case {
    std::string ip;
    bool plain, withLoopback;
  };
  for (const Case& c : {Case{"93.184.216.34", true, true},
                        Case{"10.1.2.3", false, false},
                        Case{"172.16.0.1", false, false},
                        Case{"172.32.0.1", true, true},
                        Case{"192.168.1.10", false, false},
                        Case{"127.0.0.1", false, true},
                        Case{"127.255.0.9", false, true},
                        Case{"169.254.1.1", false, false},
                        Case{"224.0.0.1", false, false},
                        Case{"255.255.255.255", false, false},
                        Case{"0.0.0.0", false, false},
                        Case{"::1", false, false},
                        Case{"::", false, false},
                        Case{"fe80::1", false, false},
                        Case{"fc00::1", false, false},
                        Case{"fd12::1", false, false},
                        Case{"ff02::1", false, false},
                        Case{"2606:2800:220:1::", true, true},
                        Case{"::ffff:192.168.1.1", false, false},
                        Case{"::ffff:8.8.8.8", true, true},
                        Case{"100.64.0.1", false, false},  // shared address space
                        Case{"100.127.255.254", false, false},
                        Case{"100.128.0.1", true, true},
                        Case{"0.1.2.3", false, false},
                        Case{"192.0.0.9", false, false},
                        Case{"192.0.2.1", false, false},
                        Case{"198.18.0.1", false, true},  // benchmarking, as bench/wan's link
                        Case{"198.19.255.1", false, true},
                        Case{"198.20.0.1", true, true},
                        Case{"::ffff:198.18.0.1", false, true},
                        Case{"198.51.100.7", false, false},
                        Case{"203.0.113.9", false, false},
                        Case{"240.0.0.1", false, false},
                        Case{"::ffff:100.64.0.1", false, false},
                        Case{"::10.0.0.1", false, false},  // IPv4-compatible
                        Case{"::127.0.0.1", false, false},
                        Case{"::8.8.8.8", false, false},
                        Case{"64:ff9b::a00:1", false, false},  // NAT64
                        Case{"64:ff9b::7f00:1", false, false},
                        Case{"64:ff9b::6440:1", false, false},
                        Case{"64:ff9b::808:808", true, true},
                        Case{"64:ff9b:1::a00:1", false, false},
                        Case{"2002:a00:1::1", false, false},  // 6to4
                        Case{"2002:808:808::1", true, true},
                        Case{"2001:db8::1", false, false},
                        Case{"100::1", false, false},
                        Case{"fec0::1", false, false}}) {
    sockaddr_storage ss{};
    if (c.ip.find(':') == std::string::npos) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
      v4->sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, c.ip.c_str(), &v4->sin_addr), 1);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
      v6->sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, c.ip.c_str(), &v6->sin6_addr), 1);
    }
    auto* sa = reinterpret_cast<const sockaddr*>(&ss);
    EXPECT_EQ(admitted(sa, DialPolicy{false}), c.plain) << c.ip;
    EXPECT_EQ(admitted(sa, DialPolicy{true}), c.withLoopback) << c.ip;
  }
}

}  // namespace
}  // namespace marvolin

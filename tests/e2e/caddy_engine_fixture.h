// The real engine beside caddy on loopback: caddy's root is trusted through MARVOLIN_CA_FILE, and
// the requests caddy answered can be counted by protocol.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "tests/e2e/engine_fixture.h"
#include "tests/support/caddy.h"

namespace marvolin::test {

class CaddyEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    caddy = std::make_unique<Caddy>(site.path());
    ASSERT_TRUE(caddy->ready()) << caddy->problem();
    env["MARVOLIN_CA_FILE"] = caddy->rootCertificate();
    EngineTest::SetUp();
  }

  // Puts `data` on caddy's site as `name`.
  void serve(const std::string& name, const std::string& data) {
    std::ofstream(site / name, std::ios::binary) << data;
  }

  // Requests for `uri` that caddy answered over `proto`.
  int answered(const std::string& uri, const std::string& proto) const {
    int n = 0;
    for (const auto& r : caddy->requests())
      if (r.uri == uri && r.proto == proto) ++n;
    return n;
  }

  TempDir site;
  std::unique_ptr<Caddy> caddy;
};

}  // namespace marvolin::test

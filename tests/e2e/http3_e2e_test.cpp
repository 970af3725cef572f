// The real binary against caddy on loopback: the root named by MARVOLIN_CA_FILE is trusted, and
// with "HTTP3" on a host that offers HTTP/3 is downloaded over it; a file that holds no
// certificate stops start-up instead.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/engine_fixture.h"
#include "tests/support/caddy.h"

namespace marvolin::test {
namespace {

class Http3EndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    data = content(24 << 20);
    std::ofstream(site / "offered.bin", std::ios::binary) << data;
    caddy = std::make_unique<Caddy>(site.path());
    ASSERT_TRUE(caddy->ready()) << caddy->problem();
    env["MARVOLIN_CA_FILE"] = caddy->rootCertificate();
    EngineTest::SetUp();
  }

  TempDir site;
  std::string data;
  std::unique_ptr<Caddy> caddy;
};

TEST_F(Http3EndToEnd, WithTheSettingOnAnOfferingHostIsDownloadedOverHttp3) {
  ASSERT_EQ(settings({{"HTTP3", true}}).status, 204);
  std::string id = add(caddy->url("/offered.bin"));
  ASSERT_TRUE(waitForStatus(id, "finished")) << boost::json::serialize(job(id));
  boost::json::object j = job(id);
  EXPECT_EQ(text(j["Protocol"]), "HTTP/3.0");
  EXPECT_EQ(text(j["Error"]), "");
  EXPECT_TRUE(readDownload("offered.bin") == data) << "the placed file differs from the served one";
  int overHttp3 = 0;
  for (const auto& r : caddy->requests())
    if (r.uri == "/offered.bin" && r.proto == "HTTP/3.0") ++overHttp3;
  EXPECT_GT(overHttp3, 1);
}

TEST_F(Http3EndToEnd, WithTheSettingOffEverythingGoesOverHttp11) {
  std::string id = add(caddy->url("/offered.bin"));
  ASSERT_TRUE(waitForStatus(id, "finished")) << boost::json::serialize(job(id));
  EXPECT_EQ(text(job(id)["Protocol"]), "HTTP/1.1");
  for (const auto& r : caddy->requests()) EXPECT_EQ(r.proto, "HTTP/1.1") << r.uri << " " << r.range;
}

TEST(Http3StartUp, ACertificateFileThatCannotBeUsedStopsStartUp) {
  TempDir dir;
  std::ofstream(dir / "roots.pem") << "not a certificate\n";
  for (const std::string& file : {dir / "roots.pem", dir / "missing.pem"}) {
    ChildProcess engine(MARVOLIN_BINARY, ChildOptions{{"--dir", dir / "downloads", "--port", "0"},
                                                      {{"HOME", dir.path()},
                                                       {"MARVOLIN_CA_FILE", file},
                                                       {"DISPLAY", std::nullopt},
                                                       {"WAYLAND_DISPLAY", std::nullopt}}});
    ASSERT_TRUE(engine.started());
    EXPECT_EQ(engine.wait(), 1) << file;
    EXPECT_NE(engine.stderrText().find("Marvolin cannot read the certificates in " + file +
                                       " named by MARVOLIN_CA_FILE."),
              std::string::npos)
        << file;
  }
}

}  // namespace
}  // namespace marvolin::test

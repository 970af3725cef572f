// The real binary against caddy on loopback: the root named by MARVOLIN_CA_FILE is trusted, and
// with "HTTP3" on a host that offers HTTP/3 is downloaded over it; a file that holds no
// certificate stops start-up instead.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/caddy_engine_fixture.h"

namespace marvolin::test {
namespace {

class Http3EndToEnd : public CaddyEngineTest {
 protected:
  void SetUp() override {
    CaddyEngineTest::SetUp();
    data = content(24 << 20);
    serve("offered.bin", data);
  }

  std::string data;
};

TEST_F(Http3EndToEnd, WithTheSettingOnAnOfferingHostIsDownloadedOverHttp3) {
  ASSERT_EQ(settings({{"HTTP3", true}}).status, 204);
  std::string id = add(caddy->url("/offered.bin"));
  ASSERT_TRUE(waitForStatus(id, "finished")) << boost::json::serialize(job(id));
  boost::json::object j = job(id);
  EXPECT_EQ(text(j["Protocol"]), "HTTP/3.0");
  EXPECT_EQ(text(j["Error"]), "");
  EXPECT_TRUE(readDownload("offered.bin") == data) << "the placed file differs from the served one";
  EXPECT_GT(answered("/offered.bin", "HTTP/3.0"), 1);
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

// An engine whose clients trust the CA of a caddy origin on loopback and whose HTTP/3 pool is on,
// with one large file on that origin and file jobs that point at it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "tests/support/caddy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"
#include "transfer/client.h"
#include "transfer/http3/quic_pool.h"
#include "transfer/limiter.h"
#include "transfer/redirects.h"

namespace marvolin::test {

class CaddyFixture : public ::testing::Test {
 protected:
  static constexpr std::size_t kBigSize = 64u << 20;

  void SetUp() override {
    ASSERT_TRUE(http3Available()) << "libcurl without HTTP/3: scripts/setup installs the one with it";
    big = bigContent();
    std::ofstream(site / "big.bin", std::ios::binary) << big;
    std::ofstream(site / "small.txt") << "small file\n";
    caddy = std::make_unique<Caddy>(site.path(), serveHttp3());
    ASSERT_TRUE(caddy->ready()) << caddy->problem();
    engine = openTestEngine(dir);
    ASSERT_TRUE(engine);
    options = ClientOptions{
        .dial = DialPolicy{true}, .checkRedirect = redirects, .caFile = caddy->rootCertificate()};
    engine->client = std::make_shared<HttpClient>(options);
    engine->quic = makeQuicPool(options, true);
  }

  // Whether caddy starts with HTTP/3.
  virtual bool serveHttp3() const { return true; }

  JobPtr job(const std::string& path) {
    auto j = std::make_shared<Job>();
    j->ID = "0123456789abcdef01234567";
    j->URL = caddy->url(path);
    j->Name = "file.bin";
    j->Host = "127.0.0.1";
    j->Mode = mode::file;
    j->Status = status::running;
    std::filesystem::create_directories(engine->jobDir(j->ID));
    return j;
  }

  std::string placed(const JobPtr& j) const {
    std::ifstream in(j->Dir.str() + "/" + j->Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The range of a download's first request: the first 2 MiB of a fresh one, the first byte of a
  // resumed one's probe.
  static bool firstRequest(const std::string& range) { return range == "bytes=0-2097151" || range == "bytes=0-0"; }

  // Range requests for `uri` that caddy answered over `proto`, first requests aside.
  int ranges(const std::string& proto, const std::string& uri = "/big.bin") const {
    int n = 0;
    for (const auto& r : caddy->requests())
      if (r.proto == proto && r.uri == uri && !r.range.empty() && !firstRequest(r.range)) ++n;
    return n;
  }

  // Waits until `ready` holds under the engine lock; false after a minute.
  bool waitFor(const JobPtr& j, const std::function<bool(const Job&)>& ready) {
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard lk(engine->mu);
        if (ready(*j)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static std::string bigContent() {
    std::string s(kBigSize, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
  }

  TempDir site, dir;
  std::string big;
  std::unique_ptr<Caddy> caddy;
  std::unique_ptr<Engine> engine;
  ClientOptions options;
};

}  // namespace marvolin::test

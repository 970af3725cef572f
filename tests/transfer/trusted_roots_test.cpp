// The roots a TLS connection trusts come from one file, so that libcurl parses them once per loop:
// the system's bundle, joined with the extra roots when there are any.
#include <gtest/gtest.h>
#include <curl/curl.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"
#include "transfer/trusted_roots.h"

namespace marvolin::test {
namespace {

std::string systemBundle() {
  CURL* easy = curl_easy_init();
  char* path = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAINFO, &path);
  std::string bundle = path ? path : "";
  curl_easy_cleanup(easy);
  return bundle;
}

TEST(TrustedRootsTest, ExtraRootsAreJoinedToTheSystemBundleInOneFile) {
  std::string system = systemBundle();
  if (system.empty() || !isRegularFile(system)) GTEST_SKIP() << "libcurl names no bundle of roots here";
  RootFiles none = rootFiles("");
  EXPECT_EQ(none.file, "");
  EXPECT_FALSE(none.withFolder);

  TempDir dir;
  std::string extra = dir.path() + "/extra.pem";
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIBextra\n-----END CERTIFICATE-----\n";
  ASSERT_TRUE(writeFile(extra, pem, 0600));
  RootFiles joined = rootFiles(extra);
  EXPECT_FALSE(joined.withFolder);
  auto both = readFile(joined.file);
  auto systems = readFile(system);
  ASSERT_TRUE(both && systems);
  EXPECT_NE(both->find(*systems), std::string::npos);
  EXPECT_NE(both->find(pem), std::string::npos);
  EXPECT_EQ(rootFiles(extra).file, joined.file);  // made once
}

TEST(TrustedRootsTest, ExtraRootsThatCannotBeReadStayAsTheyWere) {
  if (systemBundle().empty()) GTEST_SKIP() << "libcurl names no bundle of roots here";
  RootFiles r = rootFiles("/nonexistent/roots.pem");
  EXPECT_EQ(r.file, "/nonexistent/roots.pem");
  EXPECT_TRUE(r.withFolder);
}

}  // namespace
}  // namespace marvolin::test

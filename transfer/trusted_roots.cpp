#include "transfer/trusted_roots.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

#include "platform/file.h"
#include "platform/system.h"

namespace marvolin {

std::string extraRootsFile() {
  static const std::string file = getEnv("MARVOLIN_CA_FILE");
  return file;
}

namespace {

// libcurl's own bundle of the system's roots; "" when it has none.
std::string systemBundle() {
  CURL* easy = curl_easy_init();
  if (!easy) return "";
  char* path = nullptr;
  std::string bundle;
  if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path) bundle = path;
  curl_easy_cleanup(easy);
  return bundle;
}

// The roots of `system` and `extra` in one file of this process, kept in memory: nothing is left
// on disk when the process is killed.
Result<std::string> joinRoots(const std::string& system, const std::string& extra) {
  auto a = readFile(system);
  if (!a) return fail(a.error());
  auto b = readFile(extra);
  if (!b) return fail(b.error());
  return memoryFile(*a + "\n" + *b + "\n");
}

}  // namespace

RootFiles rootFiles(const std::string& extra) {
  static const std::string system = systemBundle();
  if (system.empty()) return {extra, true};
  if (extra.empty()) return {"", false};
  static std::mutex mu;
  static std::map<std::string, std::string> joined;  // extra roots to the file that joins them
  std::lock_guard lk(mu);
  if (auto it = joined.find(extra); it != joined.end()) return {it->second, false};
  auto file = joinRoots(system, extra);
  if (!file) return {extra, true};
  joined[extra] = *file;
  return {*file, false};
}

Result<> checkExtraRoots() {
  std::string file = extraRootsFile();
  if (file.empty()) return {};
  // Through the platform's files, which open names beyond ASCII on Windows too.
  auto pem = readFile(file);
  if (!pem || pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return fail("Marvolin cannot read the certificates in " + file + " named by MARVOLIN_CA_FILE.");
  return {};
}

}  // namespace marvolin

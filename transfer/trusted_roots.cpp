#include "transfer/trusted_roots.h"

#include "platform/file.h"
#include "platform/system.h"

namespace marvolin {

std::string extraRootsFile() {
  static const std::string file = getEnv("MARVOLIN_CA_FILE");
  return file;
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
